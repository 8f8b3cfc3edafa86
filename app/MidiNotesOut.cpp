#include "app/MidiNotesOut.h"

#include <QTimer>

#include "audio/voices/NoteModes.h"
#include "midiout/MidiMessages.h"
#include "platform/MidiOutput.h"

namespace {

using State = midiout::ReceiverNotes::State;
constexpr int kAllNotesOffController = audio::voices::NoteModes::kAllNotesOffController;

}  // namespace

MidiNotesOut::MidiNotesOut(QObject* parent) : QObject(parent) {
    retry_ = new QTimer(this);
    retry_->setInterval(kRetryMilliseconds);
    connect(retry_, &QTimer::timeout, this, [this] {
        if (payOwed() || output_ == nullptr) {
            retry_->stop();
        }
    });
}

void MidiNotesOut::setOutput(platform::MidiOutput* output) {
    output_ = output;
    if (output_ == nullptr) {
        forget();
    }
}

bool MidiNotesOut::noteOn(int channel, int note, int velocity) {
    // Owed note-offs go first, so that no later message overtakes them.
    payOwed();
    if (notes_.state(channel, note) == State::On) {
        noteOff(channel, note);
    }
    if (notes_.state(channel, note) != State::Off) {
        return false;  // its note-off is still owed: the queue is full
    }
    if (!send(midiout::noteOn(channel, note, velocity).view())) {
        return false;
    }
    notes_.set(channel, note, State::On);
    return true;
}

void MidiNotesOut::noteOff(int channel, int note) {
    if (notes_.state(channel, note) != State::On) {
        return;  // off, or owed already
    }
    if (payOwed() && send(midiout::noteOff(channel, note).view())) {
        notes_.set(channel, note, State::Off);
        return;
    }
    owe(channel, note);
}

void MidiNotesOut::endAll() {
    notes_.forEach(State::On, [this](int channel, int note) {
        if (!send(midiout::noteOff(channel, note).view())) {
            // A note-off that finds no room: the channel ends with one message instead.
            allOff_[static_cast<std::size_t>(channel)] = true;
            owe(channel, note);
            return;
        }
        notes_.set(channel, note, State::Off);
    });
    for (int channel = 0; channel < midiout::kChannels; ++channel) {
        if (notes_.owes(channel)) {
            allOff_[static_cast<std::size_t>(channel)] = true;
        }
    }
    payOwed();
}

void MidiNotesOut::endAllAndDeliver() {
    endAll();
    if (output_ == nullptr) {
        return;
    }
    // Each round lets the queue drain; the owed ones then find room.
    const auto deadline = std::chrono::steady_clock::now() + kDeliveryLimit;
    while (!payOwed() && std::chrono::steady_clock::now() < deadline) {
        if (!output_->deliver(kDeliveryLimit)) {
            break;
        }
    }
    output_->deliver(kDeliveryLimit);
}

void MidiNotesOut::forget() {
    notes_.clear();
    allOff_ = {};
    retry_->stop();
}

bool MidiNotesOut::send(std::span<const uint8_t> bytes) {
    return output_ != nullptr && output_->send(bytes);
}

bool MidiNotesOut::payOwed() {
    if (notes_.owed() == 0) {
        return true;
    }
    // Only into room: a refused retry would count as one more message dropped.
    if (output_ == nullptr || !output_->hasRoom()) {
        return false;
    }
    for (int channel = 0; channel < midiout::kChannels; ++channel) {
        const auto c = static_cast<std::size_t>(channel);
        if (!allOff_[c] || !notes_.owes(channel)) {
            continue;
        }
        if (!send(midiout::controlChange(channel, kAllNotesOffController, 0).view())) {
            return false;
        }
        // Its notes on end with the owed ones.
        notes_.clearChannel(channel);
        allOff_[c] = false;
    }
    bool room = true;
    notes_.forEach(State::Owed, [this, &room](int channel, int note) {
        if (room && send(midiout::noteOff(channel, note).view())) {
            notes_.set(channel, note, State::Off);
        } else {
            room = false;
        }
    });
    return room;
}

void MidiNotesOut::owe(int channel, int note) {
    notes_.set(channel, note, State::Owed);
    if (!retry_->isActive()) {
        retry_->start();
    }
}
