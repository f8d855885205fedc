/*
 * Reads the modem's answers to the signal, registration, operator and SIM queries into values, and
 * turns a HealthState into the line and the level a user sees. Each reader returns false or none
 * for a line of another kind, so a caller can offer it every line of an answer. healthLevel builds
 * on healthLine: a state with nothing to show has level -1.
 */
#include "health/health_state.h"

#include "channel/answer_fields.h"



bool readSignal(const Text& line, std::optional<int>& dbm) {
    const auto f = answerFields(line, u"+CSQ:");
    if (!f || f->size() != 2) return false;
    const auto rssi = fieldNumber((*f)[0]);
    // rssi must be 0 to 31, or 99 for unknown; any other value makes the line unreadable and
    // leaves `dbm` as it was, since the reset comes only after this check.
    if (!rssi || (*rssi > 31 && *rssi != 99)) return false;
    dbm.reset();
    // Each rssi step is 2 dB up from -113: rssi 21 gives -113 + 42 = -71 dBm.
    if (*rssi != 99) dbm = -113 + 2 * *rssi;
    return true;
}

std::optional<Registration> readRegistration(const Text& line, bool answered) {
    std::optional<std::vector<Text>> f;
    // The first prefix that matches wins; all three share one field layout after the code.
    for (const std::u16string_view prefix : {u"+CREG:", u"+CEREG:", u"+CGREG:"})
        if (!f) f = answerFields(line, prefix);
    if (!f) return std::nullopt;
    // Answered: "<n>,<stat>[,...]". Unasked: "<stat>[,<lac>,<ci>...]" (the location comes
    // quoted, so a second field that is a bare number means the answered form).
    std::size_t at = 0;
    // An answered line with a single field is read as the state alone, the same as an unasked one.
    if (answered && f->size() >= 2) at = 1;
    const auto stat = fieldNumber((*f)[at]);
    if (!stat) return std::nullopt;
    switch (*stat) {
        case 0: return Registration::NotSearching;
        case 1: return Registration::Home;
        case 2: return Registration::Searching;
        case 3: return Registration::Denied;
        case 5: return Registration::Roaming;
        // LTE's "registered for SMS only" (6, 7) and emergency-only states count as their kin.
        case 6: return Registration::Home;
        case 7: return Registration::Roaming;
        default: return Registration::Unknown;
    }
}

std::optional<Text> readOperator(const Text& line) {
    const auto f = answerFields(line, u"+COPS:");
    if (!f) return std::nullopt;
    // Fewer than three fields means no operator: an empty value rather than none, so the caller
    // clears the name instead of keeping an old one.
    if (f->size() < 3) return Text();
    return (*f)[2];
}

std::optional<Text> readSim(const Text& line) {
    if (!line.starts_with(u"+CPIN:")) return std::nullopt;
    // 6 is the length of "+CPIN:"; the spaces that follow it are dropped.
    Text rest = line.substr(6);
    rest.erase(0, rest.find_first_not_of(u' '));
    return rest;
}

Text signalWords(int dbm) {
    if (dbm >= -70) return u"excellent";
    if (dbm >= -85) return u"good";
    if (dbm >= -100) return u"fair";
    return u"poor";
}

Text healthLine(const HealthState& s) {
    if (s.sim == u"SIM PIN") return u"SIM asks for its PIN";
    if (s.sim == u"SIM PUK") return u"SIM asks for its PUK";
    if (s.sim == u"NOT INSERTED") return u"No SIM card";
    if (s.registration == Registration::Denied) return u"Registration denied";
    // With nothing known at all the line is empty, which healthLevel reads as -1.
    if (!s.signalDbm && s.registration == Registration::Unknown && s.operatorName.empty())
        return {};
    Text line = s.signalDbm ? u"Signal " + decimal(*s.signalDbm) + u" dBm (" + signalWords(*s.signalDbm) + u")"
                            : Text(u"Signal unknown");
    switch (s.registration) {
        case Registration::Home:
        case Registration::Roaming:
            if (!s.operatorName.empty()) line += u" · " + s.operatorName;
            line += s.registration == Registration::Home ? u" · home network" : u" · roaming";
            break;
        case Registration::Searching: line += u" · searching for a network"; break;
        case Registration::NotSearching: line += u" · not on a network"; break;
        default: break;
    }
    return line;
}

int healthLevel(const HealthState& s) {
    if (s.sim == u"SIM PIN" || s.sim == u"SIM PUK" || s.sim == u"NOT INSERTED" ||
        s.registration == Registration::Denied)
        return 0;
    if (healthLine(s).empty()) return -1;
    // Only home registration with at least -100 dBm counts as good; roaming, a weaker or unknown
    // signal, or searching gives 1.
    if (s.registration == Registration::Home && s.signalDbm && *s.signalDbm >= -100) return 2;
    return 1;
}
