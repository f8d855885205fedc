// A party to the session with the modem (text mode, a message on its way, a message read):
// it asks for commands through the session's channel and takes part in closing.
#pragma once

class Conversation {
public:
    virtual ~Conversation() = default;
    // The port is about to close. A modem that may wait for a body is told to drop it,
    // settings changed for a while go back. True when the close must wait until the
    // channel is idle (each command goes out once the modem answered the one before).
    virtual bool drain() = 0;
    // The port is gone (closed, or its device went away): nothing waits on it any more.
    virtual void portGone() {}
};
