// The libcurl functions the program calls, defined here and handed on to libcurl, which is opened
// at the first of those calls rather than at launch: libcurl and the twenty-odd libraries it
// brings (Kerberos, LDAP, SSH, TLS) cost about 12 ms of every start, before the window can show,
// and nothing the first window does needs them.
//
// Thread-safe: the library is opened once, in a function-local static, by whichever thread calls
// first, and every definition then calls straight through. When libcurl cannot be opened, every
// call fails the way libcurl reports a failed initialisation, and the transfer ends with it.
// The checking macros of curl.h would stand in for the definitions below.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>

namespace {

// The versioned name the build linked against (Debian's libcurl4 package).
constexpr const char* kLibraryName = "libcurl.so.4";

struct TCurlApi {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_free) free = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    bool loaded = false;
};

template <typename Function>
bool Bind(void* library, const char* name, Function& target) {
    target = reinterpret_cast<Function>(dlsym(library, name));
    return target != nullptr;
}

// All or nothing: a libcurl without one of the functions is not used at all.
TCurlApi Load() {
    TCurlApi api;
    // Never closed: libcurl keeps global state (its TLS library) for the life of the process.
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return api;
    }
    api.loaded = Bind(library, "curl_global_init", api.global_init) &&
                 Bind(library, "curl_easy_init", api.easy_init) &&
                 Bind(library, "curl_easy_setopt", api.easy_setopt) &&
                 Bind(library, "curl_easy_perform", api.easy_perform) &&
                 Bind(library, "curl_easy_cleanup", api.easy_cleanup) &&
                 Bind(library, "curl_easy_getinfo", api.easy_getinfo) &&
                 Bind(library, "curl_easy_strerror", api.easy_strerror) &&
                 Bind(library, "curl_slist_append", api.slist_append) &&
                 Bind(library, "curl_slist_free_all", api.slist_free_all) &&
                 Bind(library, "curl_free", api.free) && Bind(library, "curl_url", api.url) &&
                 Bind(library, "curl_url_cleanup", api.url_cleanup) &&
                 Bind(library, "curl_url_set", api.url_set) &&
                 Bind(library, "curl_url_get", api.url_get) &&
                 Bind(library, "curl_multi_init", api.multi_init) &&
                 Bind(library, "curl_multi_add_handle", api.multi_add_handle) &&
                 Bind(library, "curl_multi_remove_handle", api.multi_remove_handle) &&
                 Bind(library, "curl_multi_perform", api.multi_perform) &&
                 Bind(library, "curl_multi_poll", api.multi_poll) &&
                 Bind(library, "curl_multi_info_read", api.multi_info_read) &&
                 Bind(library, "curl_multi_cleanup", api.multi_cleanup);
    return api;
}

const TCurlApi& Api() {
    static const TCurlApi api = Load();
    return api;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    return Api().loaded ? Api().global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
    return Api().loaded ? Api().easy_init() : nullptr;
}

// An option's number tells the type of its one argument, as in libcurl itself: below
// CURLOPTTYPE_OBJECTPOINT a long, below CURLOPTTYPE_OFF_T a pointer (data or function), below
// CURLOPTTYPE_BLOB a curl_off_t, then pointers again.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    if (!Api().loaded) {
        return CURLE_FAILED_INIT;
    }
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = Api().easy_setopt(handle, option, va_arg(arguments, long));
    } else if (option < CURLOPTTYPE_OFF_T) {
        result = Api().easy_setopt(handle, option, va_arg(arguments, void*));
    } else if (option < CURLOPTTYPE_BLOB) {
        result = Api().easy_setopt(handle, option, va_arg(arguments, curl_off_t));
    } else {
        result = Api().easy_setopt(handle, option, va_arg(arguments, void*));
    }
    va_end(arguments);
    return result;
}

CURLcode curl_easy_perform(CURL* handle) {
    return Api().loaded ? Api().easy_perform(handle) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* handle) {
    if (Api().loaded) {
        Api().easy_cleanup(handle);
    }
}

// Every piece of information is written through the one pointer that follows its name.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    if (!Api().loaded) {
        return CURLE_FAILED_INIT;
    }
    va_list arguments;
    va_start(arguments, info);
    void* const out = va_arg(arguments, void*);
    va_end(arguments);
    return Api().easy_getinfo(handle, info, out);
}

const char* curl_easy_strerror(CURLcode code) {
    return Api().loaded ? Api().easy_strerror(code) : "libcurl could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return Api().loaded ? Api().slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (Api().loaded) {
        Api().slist_free_all(list);
    }
}

void curl_free(void* pointer) {
    if (Api().loaded) {
        Api().free(pointer);
    }
}

CURLU* curl_url(void) {
    return Api().loaded ? Api().url() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
    if (Api().loaded) {
        Api().url_cleanup(handle);
    }
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
    return Api().loaded ? Api().url_set(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
    return Api().loaded ? Api().url_get(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLM* curl_multi_init(void) {
    return Api().loaded ? Api().multi_init() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    return Api().loaded ? Api().multi_add_handle(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    return Api().loaded ? Api().multi_remove_handle(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    return Api().loaded ? Api().multi_perform(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeoutMs,
                          int* ready) {
    return Api().loaded ? Api().multi_poll(multi, extra, count, timeoutMs, ready)
                        : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    return Api().loaded ? Api().multi_info_read(multi, left) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    return Api().loaded ? Api().multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}

}  // extern "C"
