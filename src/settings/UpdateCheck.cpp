#include "settings/UpdateCheck.h"

#include "platform/os/ProgramFolder.h"
#include "settings/ProgramUpdate.h"

using namespace Qt::StringLiterals;

namespace {

// The descriptor is five short lines: a server that sends more is not an update server, and
// nothing of it needs to reach the disk.
constexpr qint64 kMaxDescriptorBytes = 64 * 1024;

}  // namespace

TUpdateCheck::TUpdateCheck(QObject* parent) : QObject(parent) {
    copy_.MaxBytes = kMaxDescriptorBytes;
    connect(&copy_, &TWebCopy::OnCopyDone, this, &TUpdateCheck::Done);
}

void TUpdateCheck::Ask(bool manual) {
    pending_.push_back(manual);
    if (pending_.size() == 1) {
        Start();
    }
}

void TUpdateCheck::Start() {
    TWebCopyItem& item = copy_.Items.at(0);
    // An empty address (no server configured) fails in the worker like any other.
    item.URL = UpdateDescriptorUrl();
    item.TargetDir = ProgramFolder();
    item.TargetFilename = UpdateDescriptorFile;
    copy_.Execute();
}

void TUpdateCheck::Done() {
    const bool manual = pending_.front();
    // The result may wait for the user in a message box; checks asked for meanwhile queue up.
    ApplyUpdateDescriptor(manual, copy_.Items.at(0).Success);
    pending_.pop_front();
    if (!pending_.empty()) {
        Start();
    }
}
