#include "soak_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>

namespace soak {

namespace {

// What a busy board and its modem say unasked: unsolicited codes of SIM800 and Quectel
// modules (a second announcement of a stored message among them), and the board's own
// lines. A module's start-up lines are no chatter: they come with the day's restarts.
const char* const chatter[] = {
    "+CMTI: \"SM\",3",
    "RING",
    "+CLIP: \"+381601112222\",145,\"\",0,\"\",0",
    "+CREG: 1",
    "+CIEV: 10,\"22001\"",
    "+CUSD: 0,\"Balance 12.50 EUR\",15",
    "TEMP 21.5C",
    "PUMP 3 ON",
    "PUMP 3 OFF",
    "DOOR OPEN",
    "LEVEL 78%",
};

const char* const restarts[] = {"restart", "restart quiet", "restart quectel"};

// What the network reports of a message sent with a report asked for: the setting lasts
// for every message after it until the next.
const char* const reportings[] = {
    "report delivered", "report failed",       "report trying",
    "report none",      "report trying failed",
};

// The network's losses, in turn: one loss of a few seconds, a link that flaps three times
// within 20 s (the third loss makes it unstable: summed up a minute after it steadies), and
// one that flaps twice (each loss noted).
const int flapCounts[] = {1, 3, 1, 2};

// The network's time stamp of a message sent `at` seconds into a day `seconds` long: the
// soak's minutes are the hours of 13 December.
std::string clockAt(double at, double seconds) {
    const int s = static_cast<int>(at / seconds * 86400) % 86400;
    char text[32];
    std::snprintf(text, sizeof text, "26/12/13,%02d:%02d:%02d+04", s / 3600, s / 60 % 60, s % 60);
    return text;
}

}  // namespace

Day planDay(double seconds, unsigned seed) {
    std::mt19937 random(seed);
    auto between = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };

    std::vector<Step> steps;
    for (double t = 4; t < seconds; t += between(0.6, 1.6))
        steps.push_back({t, Act::Say, std::string("say ") + chatter[pick(std::size(chatter))]});
    for (double t = 8; t < seconds; t += between(17, 23)) steps.push_back({t, Act::Send, {}});
    for (double t = 15; t < seconds; t += between(25, 45))
        steps.push_back({t, Act::Read, std::to_string(1 + pick(5))});
    for (double t = 100; t < seconds; t += between(130, 190))
        steps.push_back({t, Act::Settings, {}});
    // Messages from the network about once a minute, the kinds in turn; Delete ALL msgs
    // about every two minutes, which the SIM's storage (a few places) needs to stay open.
    // Drawn from a generator of their own, so that the rest of a seed's day stays as it
    // was before messages arrived.
    std::mt19937 network(seed ^ 0x9e3779b9u);
    auto later = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(network);
    };
    std::vector<Delivery> deliveries;
    for (double t = 20; t < seconds; t += later(40, 80)) {
        const long tag = static_cast<long>(deliveries.size()) + 1;
        const int kind = static_cast<int>((tag - 1) % incomingKinds());
        deliveries.push_back(incoming(tag, kind, clockAt(t, seconds), network));
        steps.push_back({t, Act::Deliver, deliveries.back().command, static_cast<int>(tag - 1)});
    }
    for (double t = 80; t < seconds; t += later(80, 140)) steps.push_back({t, Act::DeleteAll, {}});
    std::vector<double> unplugs;
    for (double t = 45; t < seconds; t += between(100, 140)) {
        unplugs.push_back(t);
        steps.push_back({t, Act::Unplug, "unplug " + std::to_string(1000 + 500 * pick(15))});
    }
    // Each restart is followed soon after by a plain message, which a modem back in PDU
    // mode refuses: a quiet restart is noticed only then. Restarts keep clear of unplugs,
    // so that the modem is found when it restarts.
    int restart = 0;
    std::vector<double> followUps;
    for (double t = 75; t < seconds; t += between(80, 120)) {
        double at = t;
        for (double unplug : unplugs)
            if (at > unplug - 5 && at < unplug + 20) at = unplug + 20;
        steps.push_back({at, Act::Restart, restarts[restart++ % std::size(restarts)]});
        followUps.push_back(at + between(1.5, 3));
        steps.push_back({followUps.back(), Act::Send, "plain"});
    }
    std::erase_if(steps, [&](const Step& step) {
        return step.act == Act::Send && step.arg.empty() &&
               std::any_of(followUps.begin(), followUps.end(),
                           [&](double at) { return std::abs(step.at - at) < 10; });
    });

    // The network lost every two or three minutes, for a few seconds or flapping. A loss
    // keeps clear of unplugs, restarts and the settings' search, in which the program does
    // not ask the modem and would see only where the network stands, not that it went; and
    // of the quiet stretches, which would move its steps. Drawn from a generator of its own.
    std::mt19937 links(seed ^ 0x85ebca6bu);
    auto linkBetween = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(links);
    };
    std::vector<std::pair<double, double>> busy;
    for (const Step& step : steps) {
        if (step.act == Act::Unplug) busy.push_back({step.at - 3, step.at + 15});
        if (step.act == Act::Restart) busy.push_back({step.at - 3, step.at + 15});
        if (step.act == Act::Settings) busy.push_back({step.at - 3, step.at + 25});
    }
    for (double t = 30; t + quietSeconds < seconds; t += 60)
        busy.push_back({t - quietMargin - 1, t + quietSeconds + 1});
    int loss = 0;
    for (double t = 50; t < seconds; t += linkBetween(130, 180)) {
        const int flaps = flapCounts[loss % std::size(flapCounts)];
        std::vector<std::pair<double, double>> downs;  // from the start, lost and back
        double at = 0;
        for (int n = 0; n < flaps; ++n) {
            const double down = flaps == 1 ? linkBetween(3, 8) : linkBetween(1.5, 3);
            downs.push_back({at, at + down});
            at += down + linkBetween(2, 3);
        }
        const double length = downs.back().second;
        double start = t;
        for (bool moved = true; moved;) {
            moved = false;
            for (const auto& [from, to] : busy)
                if (start < to && start + length > from) start = to, moved = true;
        }
        // The driver gives the messages that waited time to come after the day.
        if (start + length > seconds - 5) break;
        for (const auto& [down, up] : downs) {
            steps.push_back({start + down, Act::Network, "network lost"});
            steps.push_back({start + up, Act::Network, "network back"});
        }
        t = start;
        ++loss;
    }

    // A quiet stretch a minute: the board's chatter stops, and what the user or the
    // hardware would do then waits until the stretch is over.
    std::vector<Step> quiet;
    for (double t = 30; t + quietSeconds < seconds; t += 60) {
        quiet.push_back({t, Act::QuietStart, {}});
        quiet.push_back({t + quietSeconds, Act::QuietEnd, {}});
    }
    for (const Step& q : quiet) {
        if (q.act != Act::QuietStart) continue;
        std::erase_if(steps, [&](const Step& step) {
            return step.act == Act::Say && step.at > q.at - 1 && step.at < q.at + quietSeconds;
        });
        double after = q.at + quietSeconds + 0.5;
        for (Step& step : steps)
            if (step.act != Act::Say && step.at > q.at - quietMargin &&
                step.at < q.at + quietSeconds)
                step.at = after++;
    }
    steps.insert(steps.end(), quiet.begin(), quiet.end());
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Step& a, const Step& b) { return a.at < b.at; });

    // Before about half the sends the network is told what to report of them: delivered,
    // failed, still trying (then delivered or failed), or nothing ever. Drawn last, from a
    // generator of its own, so that the rest of a seed's day stays.
    std::mt19937 reports(seed ^ 0x27d4eb2fu);
    std::vector<Step> told;
    for (const Step& step : steps)
        if (step.act == Act::Send && std::uniform_int_distribution<int>(0, 1)(reports))
            told.push_back({step.at - 0.3, Act::Report,
                            reportings[std::uniform_int_distribution<int>(
                                0, static_cast<int>(std::size(reportings)) - 1)(reports)]});
    steps.insert(steps.end(), told.begin(), told.end());
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Step& a, const Step& b) { return a.at < b.at; });
    return {std::move(steps), std::move(deliveries)};
}

}  // namespace soak
