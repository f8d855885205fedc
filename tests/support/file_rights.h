// File permissions that hold for the test even when it runs as root.
#pragma once

// While it lives, this process's file access is checked against the files' modes as
// for any other user: root's rights to pass over them (to read a file of mode 000, to
// write into a read-only folder) are set aside, and taken up again at its end.
class PermissionsHold {
public:
    PermissionsHold();
    ~PermissionsHold();
    PermissionsHold(const PermissionsHold&) = delete;
    PermissionsHold& operator=(const PermissionsHold&) = delete;

private:
    unsigned saved_ = 0;  // the effective capabilities' low word before
};
