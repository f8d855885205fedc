/*
 * Fills the default output names "Out1" to "Out8"; slot 0 stays empty.
 */
#include "units/app_settings.h"

AppSettings AppSettings::defaults() {
    AppSettings s;
    for (int n = 1; n <= 8; ++n) s.OutName[n] = u"Out" + decimal(n);
    return s;
}
