// The update descriptor's reading and the update file's signature check.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/os/TextFile.h"
#include "settings/UpdateDescriptor.h"
#include "settings/UpdateSignature.h"
#include "support/QtPrinters.h"

using namespace Qt::StringLiterals;

namespace {

using TKind = TUpdateDescriptor::TKind;

TEST(UpdateDescriptor, KindsOfDescriptors) {
    struct Case {
        const char* what;
        QStringList lines;
        TKind kind;
    };
    const QString head = u"Volnar Update"_s;
    // Build 91 is running in every case. A second line above it gives Newer, one equal or below
    // gives UpToDate, and anything unreadable gives Foreign. The name is judged only for a newer
    // build ("older, bad name unused"), while fewer than five lines is Foreign even for an older
    // build. The header must match exactly, case and trailing space included. The build must be
    // plain decimal within int range, and the name must be 1 to 128 ASCII characters with no
    // separators, '?', '%' or leading dot.
    const Case cases[] = {
        {"newer", {head, u"92"_s, u"1.6"_s, u"SIG"_s, u"Volnar-1.6_x86"_s}, TKind::Newer},
        {"newer, more lines", {head, u"100"_s, u"2.0"_s, u""_s, u"a.b"_s, u"x"_s}, TKind::Newer},
        {"equal", {head, u"91"_s, u"1.5.3"_s, u""_s, u"v"_s}, TKind::UpToDate},
        {"older", {head, u"7"_s, u"1.0"_s, u""_s, u"v"_s}, TKind::UpToDate},
        {"older, bad name unused", {head, u"7"_s, u"1.0"_s, u""_s, u"../x"_s}, TKind::UpToDate},
        {"foreign first line", {u"<html>"_s, u"92"_s, u"1.6"_s, u""_s, u"v"_s}, TKind::Foreign},
        {"first line case", {u"volnar update"_s, u"92"_s, u"1.6"_s, u""_s, u"v"_s}, TKind::Foreign},
        {"first line space",
         {u"Volnar Update "_s, u"92"_s, u"1.6"_s, u""_s, u"v"_s},
         TKind::Foreign},
        {"short", {head, u"92"_s, u"1.6"_s, u"SIG"_s}, TKind::Foreign},
        {"short and older", {head, u"7"_s}, TKind::Foreign},
        {"empty", {}, TKind::Foreign},
        {"build not a number", {head, u"9x2"_s, u"1.6"_s, u""_s, u"v"_s}, TKind::Foreign},
        {"build empty", {head, u""_s, u"1.6"_s, u""_s, u"v"_s}, TKind::Foreign},
        {"build hex", {head, u"0x5C"_s, u"1.6"_s, u""_s, u"v"_s}, TKind::Foreign},
        {"build overflow", {head, u"99999999999"_s, u"1.6"_s, u""_s, u"v"_s}, TKind::Foreign},
        {"parent path", {head, u"92"_s, u"1.6"_s, u""_s, u"../x"_s}, TKind::Foreign},
        {"absolute path", {head, u"92"_s, u"1.6"_s, u""_s, u"/tmp/x"_s}, TKind::Foreign},
        {"subfolder", {head, u"92"_s, u"1.6"_s, u""_s, u"a/b"_s}, TKind::Foreign},
        {"backslash", {head, u"92"_s, u"1.6"_s, u""_s, u"a\\b"_s}, TKind::Foreign},
        {"query", {head, u"92"_s, u"1.6"_s, u""_s, u"x?y=1"_s}, TKind::Foreign},
        {"escape", {head, u"92"_s, u"1.6"_s, u""_s, u"%2e%2e"_s}, TKind::Foreign},
        {"hidden", {head, u"92"_s, u"1.6"_s, u""_s, u".profile"_s}, TKind::Foreign},
        {"no name", {head, u"92"_s, u"1.6"_s, u""_s, u""_s}, TKind::Foreign},
        {"non-ASCII", {head, u"92"_s, u"1.6"_s, u""_s, u"Волнар"_s}, TKind::Foreign},
        {"too long", {head, u"92"_s, u"1.6"_s, u""_s, QString(129, u'a')}, TKind::Foreign},
        {"longest", {head, u"92"_s, u"1.6"_s, u""_s, QString(128, u'a')}, TKind::Newer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(static_cast<int>(ReadUpdateDescriptor(c.lines, 91).Kind),
                  static_cast<int>(c.kind));
    }
    // Surrounding spaces are trimmed from the build and the signature, while the version keeps its
    // inner space whole.
    const TUpdateDescriptor newer =
        ReadUpdateDescriptor({head, u" 92 "_s, u"1.6 beta"_s, u" SIG "_s, u"Volnar.run"_s}, 91);
    EXPECT_EQ(newer.Build, 92);
    EXPECT_EQ(newer.Version, u"1.6 beta"_s);
    EXPECT_EQ(newer.Signature, u"SIG"_s);
    EXPECT_EQ(newer.FileName, u"Volnar.run"_s);
}

// Each test gets a fresh temporary file holding a small script and a fresh key pair. Put rewrites
// that file, and Verify checks it with a signature and key given as Latin-1 text, under a size cap
// of 1 << 20 = 1048576 bytes unless another cap is passed.
class UpdateSignatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(u"Update.exe"_s);
        Put(program_);
        // A new pair per test means no test can pass on another test's signature.
        keys_ = MakeUpdateKeyPair();
        // The public key arrives as base64 and must decode to exactly 32 bytes.
        ASSERT_EQ(QByteArray::fromBase64(keys_.PublicKey).size(), 32);
    }
    void Put(const QByteArray& bytes) const {
        QFile file(path_);
        // Truncate makes a shorter write replace the whole file rather than leave old bytes at its
        // end.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    TUpdateVerdict Verify(const QByteArray& signature, const QByteArray& key,
                          qint64 cap = 1 << 20) const {
        return VerifyUpdateFile(path_, QString::fromLatin1(signature), QString::fromLatin1(key),
                                cap);
    }

    QTemporaryDir dir_;
    QString path_;
    // Default member initialisers run at construction, before SetUp passes this to Put.
    const QByteArray program_ = "#!/bin/sh\necho updated\n";
    TUpdateKeyPair keys_;
};

TEST_F(UpdateSignatureTest, OnlyTheVendorsSignatureOfTheSameBytesVerifies) {
    const QByteArray signature = SignUpdateBytes(program_, keys_.SecretKey);
    ASSERT_FALSE(signature.isEmpty());
    EXPECT_EQ(Verify(signature, keys_.PublicKey), TUpdateVerdict::Verified);

    const TUpdateKeyPair other = MakeUpdateKeyPair();
    // Both mismatches give BadSignature rather than a key error: the file signed with another
    // secret key, and the right signature checked with another public key.
    EXPECT_EQ(Verify(SignUpdateBytes(program_, other.SecretKey), keys_.PublicKey),
              TUpdateVerdict::BadSignature);
    EXPECT_EQ(Verify(signature, other.PublicKey), TUpdateVerdict::BadSignature);
    // A key that is empty or only spaces is NoKey. Text that is not base64, or that decodes to the
    // wrong length, is BadKey; left(20) decodes to at most 15 bytes.
    EXPECT_EQ(Verify(signature, ""), TUpdateVerdict::NoKey);
    EXPECT_EQ(Verify(signature, "  "), TUpdateVerdict::NoKey);
    EXPECT_EQ(Verify(signature, "not base64!"), TUpdateVerdict::BadKey);
    EXPECT_EQ(Verify(signature, keys_.PublicKey.left(20)), TUpdateVerdict::BadKey);
    // A missing or shortened signature counts as a bad signature, not as its own verdict.
    EXPECT_EQ(Verify("", keys_.PublicKey), TUpdateVerdict::BadSignature);
    EXPECT_EQ(Verify(signature.left(40), keys_.PublicKey), TUpdateVerdict::BadSignature);
    // A cap one byte below the file's size gives TooLarge even though the signature would verify,
    // so the size check decides first.
    EXPECT_EQ(Verify(signature, keys_.PublicKey, program_.size() - 1), TUpdateVerdict::TooLarge);

    Put(program_ + "rm -rf ~\n");
    // The same signature over the file with bytes appended no longer verifies.
    EXPECT_EQ(Verify(signature, keys_.PublicKey), TUpdateVerdict::BadSignature);
    QFile::remove(path_);
    // Once the file is gone, the verdict is Unreadable, not BadSignature.
    EXPECT_EQ(Verify(signature, keys_.PublicKey), TUpdateVerdict::Unreadable);
}

}  // namespace

namespace {

// The vendor's tool and the program agree: what `keygen` and `sign` write, the program reads as
// a newer build whose file verifies with the printed key.
TEST(UpdateSignTool, ItsDescriptorAndKeyVerifyTheSignedFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The tool's path comes from a macro defined at build time.
    const QString tool = QStringLiteral(VOLNAR_BINARY_DIR "/volnar-update-sign");
    const QByteArray program = "#!/bin/sh\necho 1.6\n";
    QFile file(dir.filePath(u"Volnar-1.6.run"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(program);
    file.close();
    // Runs the tool in the temporary folder, so the relative names it is given and the files it
    // writes land there. It waits with waitForFinished's default 30-second limit and returns the
    // exit code.
    auto run = [&](const QStringList& args) {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(tool, args);
        EXPECT_TRUE(process.waitForFinished());
        return process.exitCode();
    };
    ASSERT_EQ(run({u"keygen"_s}), 0);
    // The secret key file must not be readable by group or others.
    EXPECT_EQ(QFileInfo(dir.filePath(u"volnar-update.key"_s)).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther),
              0);
    EXPECT_NE(run({u"keygen"_s}), 0) << "an existing key is never replaced";
    ASSERT_EQ(run({u"sign"_s, u"Volnar-1.6.run"_s, u"92"_s, u"1.6"_s}), 0);
    // A build that is not a number makes sign fail with a nonzero exit code.
    EXPECT_NE(run({u"sign"_s, u"Volnar-1.6.run"_s, u"x"_s, u"1.6"_s}), 0);

    // sign writes the descriptor file into the working folder, next to the signed file.
    const std::optional<QStringList> lines = ReadTextLines(dir.filePath(u"Volnar.dat"_s));
    ASSERT_TRUE(lines);
    // Read against running build 91, the descriptor for build 92 is Newer.
    const TUpdateDescriptor descriptor = ReadUpdateDescriptor(*lines, 91);
    ASSERT_EQ(static_cast<int>(descriptor.Kind), static_cast<int>(TKind::Newer));
    EXPECT_EQ(descriptor.Build, 92);
    EXPECT_EQ(descriptor.Version, u"1.6"_s);
    EXPECT_EQ(descriptor.FileName, u"Volnar-1.6.run"_s);
    QFile pub(dir.filePath(u"volnar-update.pub"_s));
    ASSERT_TRUE(pub.open(QIODevice::ReadOnly));
    // The public key file is trimmed, so a trailing line end does not reach the key check.
    const QString key = QString::fromLatin1(pub.readAll().trimmed());
    EXPECT_EQ(VerifyUpdateFile(file.fileName(), descriptor.Signature, key, 1 << 20),
              TUpdateVerdict::Verified);
}

}  // namespace
