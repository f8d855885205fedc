/*
 * Checks a modem time stamp against its fixed 20-character form and writes it out two ways: day
 * first for display, or as ISO 8601 with the zone turned into hours and minutes. Both go through
 * parse, which keeps each field as its two digits of text.
 */
#include "sms/network_time.h"

#include <optional>

namespace {

struct Stamp {
    Text yy, mo, dd, hh, mi, ss;
    bool west = false;
    int quarters = 0;
};

bool digits(const Text& t, std::size_t at, std::size_t count) {
    if (at + count > t.size()) return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (t[i] < u'0' || t[i] > u'9') return false;
    return true;
}

std::optional<Stamp> parse(const Text& t) {
    // yy/MM/dd,hh:mm:ss±zz
    if (t.size() != 20) return std::nullopt;
    const char16_t seps[] = {u'/', u'/', u',', u':', u':'};
    for (int i = 0; i < 5; ++i) {
        // The separators must sit at positions 2, 5, 8, 11 and 14.
        if (t[2 + 3 * i] != seps[i]) return std::nullopt;
    }
    for (std::size_t at : {0u, 3u, 6u, 9u, 12u, 15u, 18u})
        if (!digits(t, at, 2)) return std::nullopt;
    if (t[17] != u'+' && t[17] != u'-') return std::nullopt;
    Stamp s{t.substr(0, 2), t.substr(3, 2), t.substr(6, 2), t.substr(9, 2), t.substr(12, 2),
            t.substr(15, 2)};
    s.west = t[17] == u'-';
    // The zone is a count of quarter hours, from 0 to 99.
    s.quarters = (t[18] - u'0') * 10 + (t[19] - u'0');
    return s;
}

Text twoDigits(int n) {
    return (n < 10 ? u"0" : u"") + decimal(n);
}

}  // namespace

Text shownTime(const Text& stamp) {
    const auto s = parse(stamp);
    if (!s) return stamp;
    // The century is always taken to be 20.
    return s->dd + u"." + s->mo + u".20" + s->yy + u" " + s->hh + u":" + s->mi + u":" + s->ss;
}

Text isoTime(const Text& stamp) {
    const auto s = parse(stamp);
    if (!s) return {};
    // A zone of "+14" is 14 quarters, or 210 minutes, which gives "+03:30".
    const int minutes = s->quarters * 15;
    return u"20" + s->yy + u"-" + s->mo + u"-" + s->dd + u"T" + s->hh + u":" + s->mi + u":" + s->ss +
           (s->west ? u"-" : u"+") + twoDigits(minutes / 60) + u":" + twoDigits(minutes % 60);
}
