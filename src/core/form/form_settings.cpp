// Settings: reading and applying the file, saving from the settings panel, and the
// settings and help panels.
#include <string>
#include <system_error>
#include <utility>

#include "form/form.h"
#include "units/port_settings.h"
#include "units/settings_file.h"

namespace {

// Names of the settings boxes as the panel labels them.
const char16_t* const settingNames[] = {u"", u"COM", u"Baud", u"DevPas", u"STime", u"ucAppName"};

}  // namespace

void FormPcSms1::LoadSettings() {
    // After a save the file could not take, this run goes on with what the user set.
    const bool fromFile = store_.readNext();
    try {
        if (fromFile) settings_ = store_.read();
        applySettings();
        store_.used(fromFile);
        return;
    } catch (const SettingsFileError&) {
        // No file, an unreadable, short or malformed one, or no regular file: all defaults.
    } catch (const CommError&) {
        // Values the port refuses: all defaults.
    }
    store_.unusable(fromFile);
    settings_ = AppSettings::defaults();
    for (int n = 1; n <= 8; ++n)
        window_("frmOutName", n).setText(u"User name for Out" + decimal(n));
    applySettings();
}

void FormPcSms1::applySettings() {
    window_["txtSet1(1)"].setText(decimal(settings_.ComPort));
    window_["txtSet1(2)"].setText(settings_.Baud);
    comData_ = u"COM:" + decimal(settings_.ComPort) + u" Baud:" + settings_.Baud + u" COM data: ";
    session_.configure(settings_.ComPort, portSettingsText(settings_.Baud));
    window_["txtSet1(3)"].setText(settings_.DevPass);
    window_["txtSet1(4)"].setText(decimal(settings_.STime));
    window_["txtSet1(5)"].setText(settings_.ucAppName);
    for (int n = 1; n <= 8; ++n) {
        window_("cmdOut", n).setText(settings_.OutName[n]);
        window_("txtOutName", n).setText(settings_.OutName[n]);
    }
}

bool FormPcSms1::SaveSettings() {
    AppSettings next = settings_;
    Text refusal;
    auto refuse = [&](int box, const Text& why) {
        if (refusal.empty()) refusal = Text(settingNames[box]) + u": " + why;
    };
    auto quoted = [](const Text& text) { return u"\"" + text + u"\""; };
    auto text = [&](int box, Text& field) {
        field = window_("txtSet1", box).text();
        if (const auto why = textRefusal(field)) refuse(box, *why + u".");
    };

    const Text& com = window_["txtSet1(1)"].text();
    if (const auto n = parseInt16(com); n && *n >= 1)
        next.ComPort = *n;
    else
        refuse(1, quoted(com) + u" is not a port number from 1 to 32767.");
    text(2, next.Baud);
    try {
        parsePortSettings(portSettingsText(next.Baud));
    } catch (const CommError&) {
        refuse(2, quoted(next.Baud) + u" is not a baud rate: a whole number from 1 to 4000000.");
    }
    text(3, next.DevPass);
    const Text& sTime = window_["txtSet1(4)"].text();
    if (const auto n = parseInt16(sTime))
        next.STime = *n;
    else
        refuse(4, quoted(sTime) + u" is not a whole number from -32768 to 32767.");
    text(5, next.ucAppName);
    if (next.ucAppName.empty())
        refuse(5, u"the answer line is empty, and a board never answers with an empty line.");
    // The output labels cannot be edited here, so they never hold a save back: a
    // character the file cannot store is written as its closest substitute.
    for (int n = 1; n <= 8; ++n) next.OutName[n] = storableText(window_("txtOutName", n).text());
    if (!refusal.empty()) {
        dialogs_.warn(u"Settings not saved", refusal);
        return false;
    }

    try {
        store_.write(next);
    } catch (const SettingsFileError& e) {
        // The user can do nothing about it here: say why, and run on with the new settings.
        const Text why = u"The settings file " + fromUtf8(store_.path().string()) +
                         u" could not be written (" + fromUtf8(e.what()) +
                         u"). It was left as it was. The new settings are used until the "
                         u"program ends.";
        dialogs_.warn(u"Settings not saved", why);
        if (session_.ending()) return true;  // ended while the box stood open
    }
    settings_ = next;
    // The port closes (a search still under way had it open), and the search starts
    // again with the new settings.
    session_.close([this] {
        if (!session_.ending()) RestartSearch();
    });
    return true;
}

void FormPcSms1::cmdSet_Click() {
    session_.close([this] {
        if (!session_.ending()) window_["frmSet"].setVisible(true);
    });
}

void FormPcSms1::cmdExit_Click() {
    if (SaveSettings()) window_["frmSet"].setVisible(false);
}
