// The update descriptor on any bytes, decoded and cut into lines as the program reads the
// downloaded file: a newer build is offered only with a plain file name and a build above the
// program's own, the build read as written (never wrapped past the integers); anything else
// offers nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "platform/os/TextFile.h"
#include "settings/UpdateDescriptor.h"

namespace {

constexpr int kOwnBuild = 91;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = SplitLines(DecodeText(bytes));
    const TUpdateDescriptor descriptor = ReadUpdateDescriptor(lines, kOwnBuild);
    switch (descriptor.Kind) {
        case TUpdateDescriptor::TKind::Foreign:
            if (!descriptor.FileName.isEmpty() || !descriptor.Signature.isEmpty()) {
                std::abort();
            }
            break;
        case TUpdateDescriptor::TKind::UpToDate:
            if (descriptor.Build > kOwnBuild || !descriptor.FileName.isEmpty()) {
                std::abort();
            }
            break;
        case TUpdateDescriptor::TKind::Newer: {
            bool ok = false;
            const qlonglong written = lines.at(1).trimmed().toLongLong(&ok);
            if (descriptor.Build <= kOwnBuild || !ok || written != descriptor.Build ||
                !IsPlainUpdateFileName(descriptor.FileName)) {
                std::abort();
            }
            break;
        }
    }
    return 0;
}
