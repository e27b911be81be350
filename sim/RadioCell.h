#pragma once

#include <string>

// One cell of the simulated LTE and GSM network: what it broadcasts, where its site stands and
// what the module measures of it in the current step.
struct RadioCell {
    enum class Rat { Gsm, Lte };

    Rat rat = Rat::Gsm;
    double x = 0; // metres
    double y = 0;
    std::string mcc = "262";
    std::string mnc = "01"; // with its leading zero, as broadcast
    int cellId = 0;         // 16 bits on GSM; 28 bits (eNodeB id << 8 | sector) on LTE
    int areaCode = 0;       // LAC on GSM, TAC on LTE

    // GSM
    int arfcn = 0;
    int bsic = 0;           // network colour code << 3 | base-station colour code
    int rxLevAccessMin = 0; // in rxlev steps (dB)
    int reselectOffset = 0; // dB, C2 = C1 + this

    // LTE
    int earfcn = 0;
    int pci = 0;
    int band = 0;
    int bandwidthCode = 0;  // 0..5 for 1.4, 3, 5, 10, 15 and 20 MHz
    int resourceBlocks = 0; // 6 .. 100, after the bandwidth
    double load = 0.5;      // share of the resource elements in use
    double extraGainDb = 0; // low bands reach further

    double shadowDb = 0; // slow fading, a mean-reverting random walk

    // Measured in the current step. GSM: levelDbm is the receive level. LTE: levelDbm is RSRP.
    int levelDbm = -111;
    int rssiDbm = 0;
    int rsrqDb = 0;
    int sinrDb = 0;
    // The same LTE values in tenths, for modules that report them so.
    int rsrpTenths = 0;
    int rsrqTenths = 0;
    int rssiTenths = 0;

    bool isLte() const { return rat == Rat::Lte; }
    // The GSM receive level as the 0..63 index of 45.008.
    int rxLevIndex() const { return levelDbm + 111 < 0 ? 0 : levelDbm + 111 > 63 ? 63 : levelDbm + 111; }
    int c1() const { return rxLevIndex() - rxLevAccessMin; }
    int c2() const { return c1() + reselectOffset; }
};
