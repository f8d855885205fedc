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
    return {std::move(steps), std::move(deliveries)};
}

}  // namespace soak
