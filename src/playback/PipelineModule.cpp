// Threads: see PipelineModule.h. The table's pointer is published with release order once the
// module is bound, so that a streaming thread that sees it sees a bound module.
#include "playback/PipelineModule.h"

#include <dlfcn.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThreadPool>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

std::atomic<const pipeline::TModuleApi*> Loaded{nullptr};

// UI thread only.
struct TBindings {
    std::thread::id UiThread = std::this_thread::get_id();
    void (*Wakeup)() = nullptr;
    pipeline::TPlaylistResolver Resolver = nullptr;
    std::string Station;
};
TBindings& Bindings() {
    static TBindings bindings;
    return bindings;
}

const QString ModuleName = u"volnar-pipeline.so"_s;

QStringList Candidates() {
    // The executable's own folder as the kernel knows it, symbolic links resolved.
    const QString bin = QFileInfo(QFileInfo(u"/proc/self/exe"_s).canonicalFilePath()).path();
    return {bin + u'/' + ModuleName,
            bin + u"/" VOLNAR_PIPELINE_MODULE_SUBDIR "/"_s + ModuleName};
}

void Publish(const pipeline::TModuleApi* api) {
    const TBindings& b = Bindings();
    api->Bind(b.UiThread, b.Wakeup, b.Resolver);
    api->SetRecordingStation(b.Station);
    Loaded.store(api, std::memory_order_release);
}

const pipeline::TModuleApi* Open(const QString& path, QString& error) {
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = u"Проигрыватель -dx недоступен: "_s + QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    using TEntry = const pipeline::TModuleApi* (*)();
    auto entry = reinterpret_cast<TEntry>(dlsym(handle, pipeline::kModuleEntry));
    const pipeline::TModuleApi* api = entry != nullptr ? entry() : nullptr;
    if (api == nullptr || api->Version != pipeline::kModuleVersion ||
        qstrcmp(api->BuildTag, VOLNAR_BUILD_TAG) != 0) {
        error = u"Проигрыватель -dx недоступен: %1 из другой сборки программы"_s.arg(path);
        dlclose(handle);
        return nullptr;
    }
    // Never closed: the engine's threads and objects live in it until the process ends.
    return api;
}

}  // namespace

const pipeline::TModuleApi* LoadPipelineModule(QString* error) {
    if (const pipeline::TModuleApi* api = Loaded.load(std::memory_order_acquire)) {
        return api;
    }
    QString why;
    for (const QString& path : Candidates()) {
        if (!QFileInfo::exists(path)) {
            continue;
        }
        if (const pipeline::TModuleApi* api = Open(path, why)) {
            Publish(api);
            return api;
        }
        break;
    }
    if (why.isEmpty()) {
        why = u"Проигрыватель -dx недоступен: не найден модуль %1"_s.arg(ModuleName);
    }
    if (error != nullptr) {
        *error = why;
    }
    return nullptr;
}

void PreloadPipelineModule() {
    if (LoadedPipelineModule() != nullptr) {
        return;
    }
    QThreadPool::globalInstance()->start([] {
        for (const QString& path : Candidates()) {
            if (QFileInfo::exists(path)) {
                // Kept open: the load on the UI thread finds it mapped. A failure is reported
                // there, when the module is needed.
                dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
                return;
            }
        }
    });
}

const pipeline::TModuleApi* LoadedPipelineModule() {
    return Loaded.load(std::memory_order_acquire);
}

void BindPipelineModule(std::thread::id uiThread, void (*wakeup)(),
                        pipeline::TPlaylistResolver resolver) {
    TBindings& b = Bindings();
    b.UiThread = uiThread;
    b.Wakeup = wakeup;
    b.Resolver = resolver;
    if (const pipeline::TModuleApi* api = LoadedPipelineModule()) {
        api->Bind(uiThread, wakeup, resolver);
    }
}

void DrainPipelineCalls() {
    if (const pipeline::TModuleApi* api = LoadedPipelineModule()) {
        api->CheckSynchronize();
    }
}

void SetRecordingStation(const std::string& name) {
    Bindings().Station = name;
    if (const pipeline::TModuleApi* api = LoadedPipelineModule()) {
        api->SetRecordingStation(name);
    }
}

void UseLinkedPipelineModule(const pipeline::TModuleApi* api) {
    Publish(api);
}
