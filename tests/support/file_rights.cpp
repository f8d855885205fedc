#include "support/file_rights.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The rights that pass over file modes: read, write and search anything, and act on
// files one does not own.
constexpr unsigned passOver = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool capabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

void setEffective(unsigned low) {
    __user_cap_data_struct data[2]{};
    if (!capabilities(data)) return;
    data[0].effective = low;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    ::syscall(SYS_capset, &header, data);
}

}  // namespace

PermissionsHold::PermissionsHold() {
    __user_cap_data_struct data[2]{};
    if (!capabilities(data)) return;
    saved_ = data[0].effective;
    if (saved_ & passOver) setEffective(saved_ & ~passOver);
}

PermissionsHold::~PermissionsHold() {
    if (saved_ & passOver) setEffective(saved_);
}
