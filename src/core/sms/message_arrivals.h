// Messages that arrive, seen as they come. Once text mode is set (the board found, found
// again, or ready after a restart) the modem is made to announce each new message
// ("AT+CNMI", left as it is when it already announces), and the unread messages are
// listed so that what came meanwhile is seen. "+CMTI: <mem>,<index>" has the message read
// as soon as the line is free, in PDU mode, where nothing in its text can end the answer;
// "+CMT:" brings the message on the next line. A long message's parts are joined. Each
// message is handed on once, however often it is announced or listed. After each arrival
// the storage is counted: nearly full and full are said. A modem that will not announce
// is watched instead: its storage is counted every half minute while nothing else runs,
// and new messages are listed when the count grows.
// All of its commands are quiet (the status line shows them, the log does not), and none
// goes out while another conversation is under way.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <set>

#include "base/event_loop.h"
#include "session/modem_session.h"
#include "sms/arrival.h"
#include "sms/long_messages.h"
#include "sms/modem_storage.h"

class MessageArrivals : public Conversation {
public:
    struct Events {
        // A message arrived (whole, or a part given up waiting for the rest): to be kept,
        // then shown.
        std::function<void(const Arrival& arrival)> arrived;
        // A line of the program's own for the log: the storage nearly full, a listed message.
        std::function<void(const Text& note)> note;
        // The storage is full, in words: the status line and the log say it.
        std::function<void(const Text& text)> storageFull;
        // A write failed with this number.
        std::function<void(int number)> commError;
        // A delivery report read from where the modem stored it, as its PDU's hex.
        std::function<void(const Text& pdu)> statusReport;
        // Another conversation is under way: nothing of this one goes out meanwhile.
        std::function<bool()> othersBusy;
    };

    // How often a modem that does not announce has its storage counted.
    static constexpr Millis watchPeriod{30000};

    MessageArrivals(ModemSession& session, EventLoop& loop, Events events);

    // Text mode is set: announcements are made sure of, then the unread messages listed.
    void start();
    // The same a moment from now: the modem has just become ready, and the status line
    // says so for a while before these commands' lines take it.
    void startSoon();
    // Every stored message, listed in the log.
    void readAll();
    // Messages were deleted, or the modem said its storage is full: counted again.
    void countAgain();
    // `then` runs once no message that may have arrived is left unshown: announced ones
    // read, and the unread listed first where some may have come unannounced (after a
    // restart, from a modem that does not announce). A delete waits for it, so that it
    // never takes a message nobody has seen.
    void whenShown(std::function<void()> then);
    // The modem refused to store something for want of space.
    void storageFullSeen();
    // The modem announces new messages (as far as it said).
    bool announcing() const { return announcing_; }
    // A job of this conversation is under way.
    bool busy() const { return running_; }

    bool drain() override;
    void portGone() override;

private:
    enum class Job { SetUp, Read, ListUnread, ListAll, Count };
    struct Work {
        Job job;
        StoredAt at;
    };
    void queue(Work work);
    // A job that may bring a message to show waits: a read, the unread listed, a set-up.
    bool readingQueued() const;
    void next();
    void finish();
    void abandon();
    // A quiet command of this conversation: the first of a job waits its turn, the rest
    // follow with nothing in between.
    void command(const Text& text, bool first, std::function<void(const AtAnswer&)> then);
    void inPduMode(std::function<void()> inner);
    void textModeBack();

    void setUp();
    void setAnnouncing(const std::optional<CnmiChoices>& choices, bool mode1);
    void setUpDone(bool announcing);
    void read(const StoredAt& at);
    void list(bool all);
    void count(bool first);
    void counted(const StorageCounts& counts);

    void announced(const ModemLine& line);
    void direct(const ModemLine& header);
    void restarted();
    // A message read: handed on unless it was already (`key` says which it is).
    void arrivedOnce(const Text& key, Arrival arrival);
    // True the first time `key` is seen (the most recent few thousand are remembered).
    bool firstTime(const Text& key);
    void handOn(const Arrival& arrival);
    void joinWaitEnded();

    ModemSession& session_;
    AtChannel& channel_;
    EventLoop& loop_;
    Events events_;
    std::unique_ptr<Timer> waitTurn_;
    std::unique_ptr<Timer> watch_;
    std::unique_ptr<Timer> afterRestart_;
    std::unique_ptr<Timer> joinWait_;

    std::deque<Work> work_;
    bool listening_ = false;  // started since the board was found
    bool running_ = false;
    bool pduMode_ = false;  // PDU mode was asked for: text mode is due back
    bool announcing_ = false;
    bool watching_ = false;    // the modem does not announce: its storage is counted
    int setUpFailures_ = 0;
    std::optional<int> lastUsed_;  // the receiving storage's count when last asked
    Text readMemory_;              // the storage read from, as the modem said
    // Messages may have come that nobody announced: since a start or a restart, until the
    // unread are listed; always while the modem does not announce.
    bool unreadUnknown_ = true;
    std::vector<std::function<void()>> whenShown_;
    bool lowSaid_ = false;
    bool fullSaid_ = false;

    LongMessages longMessages_;
    std::set<Text> seen_;
    std::deque<Text> seenOrder_;
};
