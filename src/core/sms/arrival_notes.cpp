/*
 * Turns read PDUs into the log's wording. arrivalOf builds an Arrival from one received PDU, and
 * arrivalNote words it. listingNotes groups a whole storage listing, joins each long message's
 * parts into the entry of its first listed part, and then words each entry. Every path shows 8-bit
 * data as hex through textOf and adds a read error as a cut-short remark.
 */
#include "sms/arrival_notes.h"

#include <map>
#include <tuple>

#include "sms/network_time.h"
#include "sms/octets.h"

namespace {

Text textOf(const UserData& data) {
    // 8-bit user data is not text, so its octets are shown as hex.
    if (data.coding == SmsCoding::EightBit) return u"8-bit data (hex): " + hexText(data.data);
    return data.text;
}

Text statusName(int status) {
    switch (status) {
        case 0: return u"unread";
        case 1: return u"read";
        case 2: return u"unsent";
        case 3: return u"sent";
        // A status outside 0-3 is shown by number: 5 gives "status 5".
        default: return u"status " + decimal(status);
    }
}

}  // namespace

std::optional<Arrival> arrivalOf(const ReadPdu& pdu, const Text& where) {
    const UserData& data = pdu.userData;
    // A message stored to send is no arrival.
    if (pdu.submit) return std::nullopt;
    // A PDU that failed to read and left neither text nor data gives nothing. One read in part
    // still arrives, with its error added below.
    if (!pdu.error.empty() && data.text.empty() && data.data.empty()) return std::nullopt;
    Arrival out{pdu.number, pdu.timeStamp, where, textOf(data), data.part};
    if (!pdu.error.empty()) out.text += u" [cut short: " + pdu.error + u"]";
    return out;
}

Text arrivalNote(const Arrival& arrival) {
    Text note = u"SMS from " + arrival.sender;
    if (!arrival.timeStamp.empty()) note += u" (" + shownTime(arrival.timeStamp) + u")";
    note += u": ";
    if (arrival.part)
        note += u"[part " + decimal(arrival.part->index) + u" of " + decimal(arrival.part->count) +
                u"] ";
    return note + arrival.text;
}

std::vector<Text> listingNotes(const std::vector<ListedMessage>& listing) {
    struct Entry {
        Text indexes;
        int status = 0;
        ReadPdu pdu;
        std::map<unsigned, Text> parts;  // a long message's texts, by part
        unsigned count = 0;
        bool broken = false;
    };
    std::vector<Entry> entries;
    // A long message's first listed part holds its place; later parts join it there.
    std::map<std::tuple<Text, unsigned, unsigned, bool>, std::size_t> longOnes;
    for (const ListedMessage& listed : listing) {
        ReadPdu pdu = readPdu(listed.pdu);
        // This is the same rule as arrivalOf. A broken entry's part is dropped, so it is never
        // joined and never joined to.
        const bool broken = !pdu.error.empty() && pdu.userData.text.empty() && pdu.userData.data.empty();
        const auto part = broken ? std::nullopt : pdu.userData.part;
        if (part && part->count > 1) {
            // Parts join by sender, reference, count and direction. Two senders' messages that
            // both use reference 5 stay apart, and so do a sent message and a received one.
            const auto key = std::make_tuple(pdu.number, part->reference, part->count, pdu.submit);
            const auto at = longOnes.find(key);
            // A part index the entry already holds starts a new entry, and the key then points at
            // that entry. SM 3 (1 of 2), SM 4 (1 of 2) and SM 5 (2 of 2) give "SMS 3" and "SMS
            // 4+5".
            if (at != longOnes.end() && !entries[at->second].parts.count(part->index)) {
                Entry& e = entries[at->second];
                e.indexes += u"+" + decimal(listed.index);
                e.parts[part->index] = textOf(pdu.userData);
                continue;
            }
            longOnes[key] = entries.size();
        }
        Entry e;
        e.indexes = decimal(listed.index);
        e.status = listed.status;
        e.broken = broken;
        if (part && part->count > 1) {
            e.count = part->count;
            e.parts[part->index] = textOf(pdu.userData);
        }
        // The entry keeps its first part's PDU. Its number, time stamp, direction and error stand
        // for the whole message.
        e.pdu = std::move(pdu);
        entries.push_back(std::move(e));
    }
    std::vector<Text> notes;
    for (const Entry& e : entries) {
        Text note = u"SMS " + e.indexes + u", " + statusName(e.status);
        if (e.broken) {
            notes.push_back(note + u": cannot be read (" + e.pdu.error + u")");
            continue;
        }
        note += (e.pdu.submit ? u", to " : u", from ") + e.pdu.number;
        if (!e.pdu.timeStamp.empty()) note += u" (" + shownTime(e.pdu.timeStamp) + u")";
        note += u": ";
        // A count of 0 means the entry is not a long message.
        if (e.count == 0) {
            note += textOf(e.pdu.userData);
        } else {
            // Parts are written in index order whatever order they were listed in, and a gap is
            // named in place. Parts 1 and 3 of 3 read "text1[part 2 of 3 missing]text3".
            for (unsigned i = 1; i <= e.count; ++i) {
                const auto p = e.parts.find(i);
                note += p != e.parts.end() ? p->second
                                           : u"[part " + decimal(i) + u" of " + decimal(e.count) +
                                                 u" missing]";
            }
        }
        // Only the first part's read error is added.
        if (!e.pdu.error.empty()) note += u" [cut short: " + e.pdu.error + u"]";
        notes.push_back(std::move(note));
    }
    return notes;
}
