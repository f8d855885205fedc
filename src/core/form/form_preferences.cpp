// The preferences kept across runs in the file beside the program (see Preferences), and
// the controls that set them: the log's times, delivery reports asked for.
#include "form/form.h"

void FormPcSms1::wirePreferences() {
    prefs_.saveFailed = [this](const std::string& why) {
        logNote(u"The preferences were not saved to " + fromUtf8(prefs_.path().filename().string()) +
                u" (" + fromUtf8(why) + u"): they hold until the program ends.");
    };
    Control& times = window_["chkTimes"];
    times.setChecked(prefs_.flag("times", false));
    RichTextBox1.showTimes(times.checked());
    // Not a handler that must wait for the port: it changes only how the log is shown.
    times.onClick = [this] { chkTimes_Click(); };
    Control& report = window_["chkReport"];
    report.setChecked(prefs_.flag("report-delivery", false));
    reportDelivery_ = report.checked();
    report.onClick = [this] { chkReport_Click(); };
}

void FormPcSms1::chkReport_Click() {
    reportDelivery_ = window_["chkReport"].checked();
    prefs_.setFlag("report-delivery", reportDelivery_);
}

void FormPcSms1::chkTimes_Click() {
    const bool on = window_["chkTimes"].checked();
    RichTextBox1.showTimes(on);
    prefs_.setFlag("times", on);
}
