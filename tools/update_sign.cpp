// volnar-update-sign: the vendor's side of the program update.
//
//   volnar-update-sign keygen
//       writes volnar-update.key (the secret key, readable by its owner only) and
//       volnar-update.pub into the current folder, and prints the settings line that gives the
//       public key to the program.
//   volnar-update-sign sign FILE BUILD VERSION
//       signs FILE with volnar-update.key (or the key file named by $VOLNAR_UPDATE_KEY) and
//       writes the descriptor Volnar.dat into the current folder: the server offers it as
//       /files/updates/Volnar.dat and FILE as /files/ followed by FILE's name.
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

#include "settings/UpdateDescriptor.h"
#include "settings/UpdateSignature.h"

namespace {

// These are relative names, so the key files and the descriptor are read and written in the
// current working folder.
const QString kSecretKeyFile = QStringLiteral("volnar-update.key");
const QString kPublicKeyFile = QStringLiteral("volnar-update.pub");
const QString kDescriptorFile = QStringLiteral("Volnar.dat");

// Failures print a prefixed message and return 1, so callers can return the result straight away.
// Usage returns 2, which keeps bad arguments apart from failed work.
int Fail(const QString& text) {
    std::fprintf(stderr, "volnar-update-sign: %s\n", text.toLocal8Bit().constData());
    return 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: volnar-update-sign keygen\n"
                 "       volnar-update-sign sign FILE BUILD VERSION\n");
    return 2;
}

// QSaveFile replaces path only on commit, so a failed open or permission change leaves any
// existing file as it was. The result is false if open, setPermissions or commit fails.
bool WriteWhole(const QString& path, const QByteArray& bytes, QFileDevice::Permissions mode) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(mode)) {
        return false;
    }
    file.write(bytes);
    return file.commit();
}

int Keygen() {
    // An existing secret key is never overwritten. If the public key write fails after the secret
    // key is written, a rerun stops here.
    if (QFileInfo::exists(kSecretKeyFile)) {
        return Fail(kSecretKeyFile + QStringLiteral(" exists; a new key would orphan every "
                                                    "program that trusts the old one"));
    }
    const TUpdateKeyPair pair = MakeUpdateKeyPair();
    // An empty secret key is the failure signal from MakeUpdateKeyPair.
    if (pair.SecretKey.isEmpty()) {
        return Fail(QStringLiteral("libsodium could not start"));
    }
    // The secret key is readable and writable by its owner only. The public key is also readable
    // by group and others. Both files end with a newline.
    if (!WriteWhole(kSecretKeyFile, pair.SecretKey + '\n',
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        !WriteWhole(kPublicKeyFile, pair.PublicKey + '\n',
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther)) {
        return Fail(QStringLiteral("cannot write the key files"));
    }
    std::printf(
        "Keep %s secret. Put this line into section [Server] of settings.ini:\n"
        "UpdatePublicKey=%s\n",
        kSecretKeyFile.toLocal8Bit().constData(), pair.PublicKey.constData());
    return 0;
}

int Sign(const QString& path, const QString& buildText, const QString& version) {
    const QString name = QFileInfo(path).fileName();
    // Only the base name is checked and written into the descriptor, so folders in path are
    // dropped.
    if (!IsPlainUpdateFileName(name)) {
        return Fail(QStringLiteral("the file name must be 1 to 128 letters, digits, '.', '-' or "
                                   "'_', not starting with '.': ") +
                    name);
    }
    bool ok = false;
    // Parsing is decimal, so "010" gives 10. Non-digits or an int overflow clear ok, and 0 or a
    // negative number is refused.
    const int build = buildText.toInt(&ok, 10);
    if (!ok || build <= 0) {
        return Fail(QStringLiteral("BUILD must be a positive integer: ") + buildText);
    }
    // The descriptor is line based, so a line break in VERSION would shift every later field.
    if (version.contains(u'\n') || version.contains(u'\r')) {
        return Fail(QStringLiteral("VERSION must be one line"));
    }
    // A VOLNAR_UPDATE_KEY that is set but empty gives an empty path, which fails to open below.
    const QString keyPath = qEnvironmentVariableIsSet("VOLNAR_UPDATE_KEY")
                                ? qEnvironmentVariable("VOLNAR_UPDATE_KEY")
                                : kSecretKeyFile;
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        return Fail(QStringLiteral("cannot read the secret key ") + keyPath);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Fail(QStringLiteral("cannot read ") + path);
    }
    // trimmed removes the newline Keygen appended to the key. The whole file is read into memory
    // and signed.
    const QByteArray signature = SignUpdateBytes(file.readAll(), keyFile.readAll().trimmed());
    if (signature.isEmpty()) {
        return Fail(QStringLiteral("the secret key is not usable: ") + keyPath);
    }
    // The descriptor is five CRLF-ended lines: header, build, version, signature, name. For
    // example, BUILD "007" is written back as "7".
    const QByteArray descriptor = "Volnar Update\r\n" + QByteArray::number(build) + "\r\n" +
                                  version.toUtf8() + "\r\n" + signature + "\r\n" + name.toUtf8() +
                                  "\r\n";
    if (!WriteWhole(kDescriptorFile, descriptor,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther)) {
        return Fail(QStringLiteral("cannot write ") + kDescriptorFile);
    }
    std::printf("Publish %s as /files/%s and %s as /files/updates/%s\n",
                path.toLocal8Bit().constData(), name.toLocal8Bit().constData(),
                kDescriptorFile.toLocal8Bit().constData(),
                kDescriptorFile.toLocal8Bit().constData());
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    // QCoreApplication supplies arguments(), and mid(1) drops the program name.
    const QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    // Argument counts must match exactly. Any other shape, including extra words, falls through to
    // Usage.
    if (args.size() == 1 && args[0] == QStringLiteral("keygen")) {
        return Keygen();
    }
    if (args.size() == 4 && args[0] == QStringLiteral("sign")) {
        return Sign(args[1], args[2], args[3]);
    }
    return Usage();
}
