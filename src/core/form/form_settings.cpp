// Settings: reading and applying the file, saving from the settings panel, and the
// settings and help panels.
#include <string>

#include "form/form.h"
#include "units/port_settings.h"
#include "units/settings_file.h"

namespace {

// Names of the settings boxes as the panel labels them.
const char16_t* const settingNames[] = {u"", u"COM", u"Baud", u"DevPas", u"STime", u"ucAppName"};

}  // namespace

void FormPcSms1::LoadSettings() {
    IniPath = exe_.folder / (exe_.name + ".ini");
    try {
        settings_ = parseSettings(readSettingsFile(IniPath));
        applySettings();
        return;
    } catch (const SettingsFileError&) {
        // No file, an unreadable, short or malformed one: all defaults.
    } catch (const CommError&) {
        // Values the port refuses: all defaults.
    }
    settings_ = AppSettings::defaults();
    for (int n = 1; n <= 8; ++n)
        window_("frmOutName", n).setText(u"User name for Out" + decimal(n));
    applySettings();
}

void FormPcSms1::applySettings() {
    window_["txtSet1(1)"].setText(decimal(settings_.ComPort));
    MSComm1.setCommPort(settings_.ComPort);
    window_["txtSet1(2)"].setText(settings_.Baud);
    MSComm1.setSettings(portSettingsText(settings_.Baud));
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
    auto number = [&](int box, std::int16_t& field) {
        const Text& text = window_("txtSet1", box).text();
        if (const auto n = parseInt16(text))
            field = *n;
        else if (refusal.empty())
            refusal = Text(settingNames[box]) + u": \"" + text +
                      u"\" is not a whole number from -32768 to 32767.";
    };
    auto text = [&](const Text& name, const Text& value, Text& field) {
        field = value;
        if (const auto why = textRefusal(value); why && refusal.empty())
            refusal = name + u": " + *why + u".";
    };
    number(1, next.ComPort);
    text(settingNames[2], window_["txtSet1(2)"].text(), next.Baud);
    text(settingNames[3], window_["txtSet1(3)"].text(), next.DevPass);
    number(4, next.STime);
    text(settingNames[5], window_["txtSet1(5)"].text(), next.ucAppName);
    for (int n = 1; n <= 8; ++n)
        text(u"User label for Out" + decimal(n), window_("txtOutName", n).text(), next.OutName[n]);
    if (refusal.empty()) {
        try {
            writeSettingsFile(IniPath, formatSettings(next));
        } catch (const SettingsFileError& e) {
            refusal = u"The settings file " + fromUtf8(IniPath.string()) +
                      u" could not be written (" + fromUtf8(e.what()) +
                      u"). It was left as it was.";
        }
    }
    if (!refusal.empty()) {
        runLoop([&] { dialogs_.warn(u"Settings not saved", refusal); });
        return false;
    }
    if (!DeviceFound) closePort();
    settings_ = next;
    RestartSearch();
    return true;
}

void FormPcSms1::cmdSet_Click() {
    closePort();
    window_["frmSet"].setVisible(true);
}

void FormPcSms1::cmdExit_Click() {
    if (SaveSettings()) window_["frmSet"].setVisible(false);
}
