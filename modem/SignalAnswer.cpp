/*
 * Takes the codes out of the signal answers and, in a second step, turns each code into a level.
 * The parsers keep codes as sent, including 99 and 255 for unknown. Those need no test of their
 * own later, because they lie above the top of every range the conversions check.
 */
#include "modem/SignalAnswer.h"

#include "modem/AnswerFields.h"

namespace {

// A code inside [0, high] (codes are never negative) mapped linearly to `offset + step * code`.
std::optional<double> mapped(std::optional<int> code, int high, double step, double offset)
{
    // The top of the range is still valid: for +CSQ, 31 gives -51 dBm, while 32 and 99 give
    // nothing.
    if (!code || *code > high)
        return std::nullopt;
    return offset + step * *code;
}

} // namespace

CsqFields parseCsq(std::string_view line)
{
    CsqFields result;
    const std::optional<std::string_view> body = answerBody(line, "+CSQ:");
    if (!body)
        return result;
    const std::vector<std::string_view> fields = splitFields(*body);
    result.rssi = codeValue(fieldAt(fields, 0));
    result.ber = codeValue(fieldAt(fields, 1));
    return result;
}

CesqFields parseCesq(std::string_view line)
{
    CesqFields result;
    const std::optional<std::string_view> body = answerBody(line, "+CESQ:");
    if (!body)
        return result;
    const std::vector<std::string_view> fields = splitFields(*body);
    result.rxlev = codeValue(fieldAt(fields, 0));
    result.ber = codeValue(fieldAt(fields, 1));
    result.rscp = codeValue(fieldAt(fields, 2));
    result.ecno = codeValue(fieldAt(fields, 3));
    // RSRQ comes before RSRP. Swapped, many codes would still be in range: 20 is -10 dB as RSRQ
    // but -121 dBm as RSRP.
    result.rsrq = codeValue(fieldAt(fields, 4));
    result.rsrp = codeValue(fieldAt(fields, 5));
    return result;
}

std::optional<double> csqRssiDbm(std::optional<int> rssi)
{
    return mapped(rssi, 31, 2.0, -113.0);
}

std::optional<int> csqBer(std::optional<int> ber)
{
    // The code is a quality class and passes unchanged; it is not a percentage.
    if (!ber || *ber > 7)
        return std::nullopt;
    return ber;
}

std::optional<double> cesqRxlevDbm(std::optional<int> rxlev)
{
    return mapped(rxlev, 63, 1.0, -111.0);
}

std::optional<double> cesqRscpDbm(std::optional<int> rscp)
{
    return mapped(rscp, 96, 1.0, -121.0);
}

std::optional<double> cesqEcnoDb(std::optional<int> ecno)
{
    return mapped(ecno, 49, 0.5, -24.5);
}

std::optional<double> cesqRsrqDb(std::optional<int> rsrq)
{
    return mapped(rsrq, 34, 0.5, -20.0);
}

std::optional<double> cesqRsrpDbm(std::optional<int> rsrp)
{
    return mapped(rsrp, 97, 1.0, -141.0);
}
