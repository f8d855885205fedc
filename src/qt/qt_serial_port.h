// The serial port bound to QSerialPort. Received bytes wait in a buffer of our own;
// OnComm is raised from a queued call, never from inside readyRead, so that QSerialPort
// has returned from its signal before the logic reads what waits (and all that arrived
// by then is read in one piece).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include <QSerialPort>

#include "base/serial_port.h"
#include "units/port_settings.h"
#include "units/wire_trace.h"

class QtSerialPort : public SerialPort {
public:
    // exeFolder: where "com<n>" entries may name the device for a port number.
    explicit QtSerialPort(std::filesystem::path exeFolder);
    ~QtSerialPort() override;
    QtSerialPort(const QtSerialPort&) = delete;
    QtSerialPort& operator=(const QtSerialPort&) = delete;

    void setCommPort(std::int16_t number) override;
    std::int16_t CommPort() const { return commPort_; }
    void setSettings(const Text& settings) override;
    void setHandshaking(int mode) override;

    bool PortOpen() const override { return device_.isOpen(); }
    void setPortOpen(bool open) override;

    void setDTREnable(bool on) override;
    void setRTSEnable(bool on) override;
    void setRThreshold(int count) override { rThreshold_ = count; }

    int InBufferCount() const override { return static_cast<int>(received_.size() - readAt_); }
    std::string_view peekInput() const override {
        return std::string_view(received_).substr(readAt_);
    }
    void takeInput(std::size_t count) override;
    void Output(const Text& text) override;
    int OutBufferCount() const override;
    void setOutBufferCount(int count) override;

    int CommEvent() const override { return commEvent_; }

    // The device underneath, for diagnostics and tests.
    QSerialPort& device() { return device_; }

    // Every write, every chunk read and the port's events go to the trace; null: none.
    void setTrace(WireTrace* trace) { trace_ = trace; }
    void traceNote(const Text& note) override;

private:
    void open();
    void close();
    void applySettings();
    void setLine(bool on, bool (QSerialPort::*set)(bool));
    void compact();
    void takeArrivedBytes();
    void traceOpened(const std::filesystem::path& device);
    void raiseReceive();
    void raiseDeviceLost();
    void onDeviceError(QSerialPort::SerialPortError error);

    const std::filesystem::path exeFolder_;
    QSerialPort device_;
    std::int16_t commPort_ = 1;
    PortSettings settings_;
    QSerialPort::FlowControl flowControl_ = QSerialPort::NoFlowControl;
    std::optional<bool> dtr_, rts_;  // unset: left as opening the device makes them
    int rThreshold_ = 1;             // 0: no receive events
    int commEvent_ = 0;
    int lastOpenFailure_ = 0;  // the number the last open failed with, 0 after an open
    bool throughEntry_ = false;  // last opened through its com<n> entry beside the program
    QSerialPort::SerialPortError lastError_ = QSerialPort::NoError;

    // Bytes received and not yet taken: received_[readAt_..]. Taking moves readAt_;
    // the taken front is dropped when bytes arrive, not on every take.
    std::string received_;
    std::size_t readAt_ = 0;
    bool receivePosted_ = false;

    WireTrace* trace_ = nullptr;
};
