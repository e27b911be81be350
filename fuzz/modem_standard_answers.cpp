// Reads arbitrary text as every standard answer line (registration in both forms, +COPS, +CSQ,
// +CESQ, the free-text identities) and the levels they map to. Each text read is touched to its
// end so that a view past its buffer shows.
#include "modem/IdentityAnswer.h"
#include "modem/OperatorAnswer.h"
#include "modem/RegistrationAnswer.h"
#include "modem/SignalAnswer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void touch(std::string_view text)
{
    volatile char sink = 0;
    for (char c : text)
        sink = static_cast<char>(sink ^ c);
}

void readRegistration(std::string_view line)
{
    for (std::string_view prefix : {"+CREG:", "+CGREG:", "+CEREG:"}) {
        for (RegistrationForm form : {RegistrationForm::Polled, RegistrationForm::Unsolicited}) {
            const RegistrationFields fields = parseRegistration(line, prefix, form);
            if (fields.stat && *fields.stat < 0)
                std::abort();
        }
    }
}

void readSignal(std::string_view line)
{
    const CsqFields csq = parseCsq(line);
    (void)csqRssiDbm(csq.rssi);
    (void)csqBer(csq.ber);
    const CesqFields cesq = parseCesq(line);
    (void)cesqRxlevDbm(cesq.rxlev);
    (void)cesqRscpDbm(cesq.rscp);
    (void)cesqEcnoDb(cesq.ecno);
    (void)cesqRsrqDb(cesq.rsrq);
    (void)cesqRsrpDbm(cesq.rsrp);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    readRegistration(line);
    const OperatorFields oper = parseOperator(line);
    touch(oper.oper);
    const NumericOperator numeric = splitNumericOperator(oper.oper);
    touch(numeric.mcc);
    touch(numeric.mnc);
    readSignal(line);
    touch(identityText({std::string(line), "RING"}, "+CGMI"));
    touch(dialectText(dialectFromMaker(line)));
    return 0;
}
