/* The contract between the Corvista launcher and its plug-in packages: class
 * records, the six services, and the operation tables of every object that
 * crosses a package boundary. Plain C, so that a package can be written in C.
 *
 * Objects. Every object is reached through a pointer to a struct whose first
 * (and only public) field is a pointer to its table of operations. Each table
 * starts with the VQ_ObjectOps head (destructor, AddRef, Release, Init) and the
 * class's own operations follow in a fixed order: a caller finds an operation
 * by its position alone, so positions are pinned below and never change. Every
 * operation takes the object itself first. A table "extends" another by having
 * it as its first field (VQ_DvdPlayerOps begins with VQ_PlaybackEngineOps).
 *
 * Texts are UTF-8. Values that carry a handle or an address are uintptr_t.
 */
#ifndef CORVISTA_LAUNCHER_VQ_ABI_H
#define CORVISTA_LAUNCHER_VQ_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define VQ_STATIC_ASSERT(condition, message) static_assert(condition, message)
extern "C" {
#else
#define VQ_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

/* A 32-bit truth value: 0 is false, anything else true. Arguments documented as
 * "lowest byte" are true when their lowest byte is not 0. */
typedef int32_t VQ_Bool;
/* A result code of the component layer (S_OK = 0, failures negative). */
typedef int32_t VQ_Result;

/* ---- Objects ------------------------------------------------------------ */

typedef struct VQ_Object VQ_Object;

typedef struct VQ_ObjectOps {
    /* Runs the destructor; bit 0 of flags set also frees the memory. */
    void (*Destroy)(VQ_Object* self, uint32_t flags);
    uint32_t (*AddRef)(VQ_Object* self);
    /* Releases one reference; the object is gone when it answers 0. */
    uint32_t (*Release)(VQ_Object* self);
    VQ_Bool (*Init)(VQ_Object* self);
} VQ_ObjectOps;

struct VQ_Object {
    const VQ_ObjectOps* ops;
};

/* Any object as a VQ_Object, to reach its head operations. */
#define VQ_AS_OBJECT(object) ((VQ_Object*)(object))

static inline uint32_t VQ_Release(VQ_Object* object)
{
    return object->ops->Release(object);
}

/* ---- Class records and services ----------------------------------------- */

/* One per class, owned by whoever registers it and kept alive (unchanged but for
 * `next` and `enabled`, which the framework sets) until the launcher stops. */
typedef struct VQ_ClassRecord {
    struct VQ_ClassRecord* next;   /* set by the framework */
    VQ_Bool (*IsAvailable)(void);  /* may be NULL: available */
    void (*Shutdown)(void);        /* may be NULL; called when the framework stops */
    VQ_Object* (*Create)(void);    /* may be NULL: no object can be made */
    uint32_t priority;             /* larger first; the launcher's classes use 0x80000000 */
    uint32_t classId;
    VQ_Bool enabled;               /* set by the availability pass */
} VQ_ClassRecord;

typedef struct VQ_TranslatableString VQ_TranslatableString;

/* The table handed to every package, in this order. */
typedef struct VQ_Services {
    void (*RegisterClass)(VQ_ClassRecord* record);
    /* NULL for an unknown id, a disabled class, or when the object cannot be made. */
    VQ_Object* (*CreateObject)(uint32_t classId);
    /* printf-style; cut to 4,095 bytes; returns the length sent, 0 without a listener. */
    int (*Trace)(const char* format, ...);
    /* The launcher's folder, without a trailing "/". */
    const char* (*ProgramFolder)(void);
    /* Puts a chain of strings (linked by `next`) in front of the launcher's chain. */
    void (*AddStrings)(VQ_TranslatableString* first);
    /* Stores the head of the chain of every string in *head. */
    void (*GetStrings)(VQ_TranslatableString** head);
} VQ_Services;

/* What a package exports, as "VQ_ConnectPackage" with C linkage. It keeps
 * `services`, registers its classes and adds its strings. */
typedef void VQ_ConnectPackageFunction(const VQ_Services* services);

#define VQ_PRIORITY_LAUNCHER 0x80000000u

/* ---- Class ids ---------------------------------------------------------- */

#define VQ_CLASS_MULTI_LANGUAGE 5739735u
#define VQ_CLASS_SETTINGS_STORE 2197741u
#define VQ_CLASS_MEDIA_FILE_PLAYER 6172130u
#define VQ_CLASS_SYSTEM_HELPER 23795864u
#define VQ_CLASS_DVD_PLAYER 6172136u
#define VQ_CLASS_SNAPSHOT_WRITER 26653318u
#define VQ_CLASS_DOWNLOADER 29982895u
/* Supplied by packages. */
#define VQ_CLASS_APP_INSTANCE 26658590u
#define VQ_CLASS_MAIN_UI 23754277u
#define VQ_CLASS_VIDEO_WINDOW_HELPER 6172092u
#define VQ_CLASS_DECODER_CLIENT 24099718u

/* ---- Window messages and notification codes that cross the boundary ----- */

#define VQ_WM_COPYDATA 0x004Au
#define VQ_WM_KEYUP 0x0101u
#define VQ_WM_MOUSEMOVE 0x0200u
#define VQ_WM_LBUTTONUP 0x0202u
#define VQ_VK_RETURN 0x0Du
#define VQ_VK_LEFT 0x25u
#define VQ_VK_UP 0x26u
#define VQ_VK_RIGHT 0x27u
#define VQ_VK_DOWN 0x28u
/* To a first running instance, after its command line. */
#define VQ_MSG_SECOND_INSTANCE 0x541u
/* Graph events of the file and the DVD engine, posted to the helper's window. */
#define VQ_MSG_FILE_GRAPH_EVENT 1037u
#define VQ_MSG_DVD_GRAPH_EVENT 1038u
/* VideoWindowHelper.Notify codes. */
#define VQ_NOTIFY_PLAYBACK_COMPLETE 2524u
#define VQ_NOTIFY_DVD_ERROR_SHOWN 2025u

/* ---- Settings store (class 2197741, a new object each time) ------------- */

typedef struct VQ_SettingsStore VQ_SettingsStore;

/* The buffer ReadString fills: at most 259 bytes and the terminator. */
#define VQ_SETTINGS_TEXT_SIZE 260

typedef struct VQ_SettingsStoreOps {
    VQ_ObjectOps head;
    /* Keeps *value when the entry is missing. */
    VQ_Bool (*ReadInt)(VQ_SettingsStore* self, const char* name, int32_t* value);
    /* buffer: VQ_SETTINGS_TEXT_SIZE bytes; emptied when the entry is missing. */
    VQ_Bool (*ReadString)(VQ_SettingsStore* self, const char* name, char* buffer);
    VQ_Bool (*WriteInt)(VQ_SettingsStore* self, const char* name, int32_t value);
    VQ_Bool (*WriteString)(VQ_SettingsStore* self, const char* name, const char* text);
    /* registry: a key below HKEY_CURRENT_USER; else an ini file. Section "Default". */
    void (*Open)(VQ_SettingsStore* self, VQ_Bool registry, const char* path);
    void (*SetSection)(VQ_SettingsStore* self, const char* name);
} VQ_SettingsStoreOps;

struct VQ_SettingsStore {
    const VQ_SettingsStoreOps* ops;
};

/* ---- Translatable strings and the MultiLanguage engine (class 5739735) --- */

typedef struct VQ_TranslatableStringOps {
    /* Stores a copy of text with every backslash-n turned into a line feed. */
    void (*SetTranslation)(VQ_TranslatableString* self, const char* text);
    /* key: at least VQ_STRING_KEY_SIZE bytes. */
    void (*GetKey)(VQ_TranslatableString* self, char* key);
    /* The translation when set, else the default text. */
    const char* (*GetText)(VQ_TranslatableString* self);
} VQ_TranslatableStringOps;

/* "STR_" and six upper-case hexadecimal digits, and the terminator. */
#define VQ_STRING_KEY_SIZE 11

struct VQ_TranslatableString {
    const VQ_TranslatableStringOps* ops;
    VQ_TranslatableString* next;
    const char* defaultText; /* not owned */
    char* translation;       /* owned by the string, or NULL */
    char key[VQ_STRING_KEY_SIZE];
};

typedef struct VQ_LanguageListener VQ_LanguageListener;

/* A package's listener; more operations of its own may follow Notify. */
typedef struct VQ_LanguageListenerOps {
    void (*Notify)(VQ_LanguageListener* self);
} VQ_LanguageListenerOps;

struct VQ_LanguageListener {
    const VQ_LanguageListenerOps* ops;
    VQ_SettingsStore* store;   /* the engine's store, set by AddListener */
    VQ_LanguageListener* next; /* link of the engine's list */
};

typedef struct VQ_MultiLanguageEngine VQ_MultiLanguageEngine;

typedef struct VQ_MultiLanguageEngineOps {
    VQ_ObjectOps head;
    void (*Load)(VQ_MultiLanguageEngine* self, const char* path);
    void (*Apply)(VQ_MultiLanguageEngine* self);
    void (*AddListener)(VQ_MultiLanguageEngine* self, VQ_LanguageListener* listener);
    void (*RemoveListener)(VQ_MultiLanguageEngine* self, VQ_LanguageListener* listener);
} VQ_MultiLanguageEngineOps;

struct VQ_MultiLanguageEngine {
    const VQ_MultiLanguageEngineOps* ops;
};

/* ---- Playback engines --------------------------------------------------- */

typedef struct VQ_PlaybackEngine VQ_PlaybackEngine;
typedef struct VQ_VideoWindowHelper VQ_VideoWindowHelper;

/* The operations both engines offer, in this order. "decoder control" values
 * below are the video decoder's DecoderControl interface, opaque here. */
typedef struct VQ_PlaybackEngineOps {
    VQ_ObjectOps head;
    VQ_Bool (*Open)(VQ_PlaybackEngine* self, const char* path);
    void (*Close)(VQ_PlaybackEngine* self);
    int32_t (*IsDvd)(VQ_PlaybackEngine* self);
    /* No reference is added. */
    void (*GetVideoWindowHelper)(VQ_PlaybackEngine* self, VQ_VideoWindowHelper** helper);
    VQ_Bool (*CanSnapshot)(VQ_PlaybackEngine* self);
    VQ_Bool (*Snapshot)(VQ_PlaybackEngine* self, const char* path);
    VQ_Result (*Play)(VQ_PlaybackEngine* self);
    VQ_Result (*Pause)(VQ_PlaybackEngine* self);
    void (*Stop)(VQ_PlaybackEngine* self);
    int32_t (*GetState)(VQ_PlaybackEngine* self);
    uint32_t (*GetDuration)(VQ_PlaybackEngine* self); /* seconds */
    uint32_t (*GetPosition)(VQ_PlaybackEngine* self); /* seconds */
    void (*Seek)(VQ_PlaybackEngine* self, uint32_t seconds);
    int32_t (*GetBrightness)(VQ_PlaybackEngine* self); /* 0..255, -1 without decoder */
    void (*SetBrightness)(VQ_PlaybackEngine* self, int32_t value);
    int32_t (*GetVolume)(VQ_PlaybackEngine* self); /* 0..250 */
    VQ_Result (*SetVolume)(VQ_PlaybackEngine* self, uint32_t volume);
    int32_t (*GetBalance)(VQ_PlaybackEngine* self);
    VQ_Result (*SetBalance)(VQ_PlaybackEngine* self, int32_t balance);
    VQ_Bool (*GetVideoSize)(VQ_PlaybackEngine* self, int32_t* width, int32_t* height);
    VQ_Bool (*HasDecoderClient)(VQ_PlaybackEngine* self);
    void (*ConnectDecoderClient)(VQ_PlaybackEngine* self, uintptr_t value);
} VQ_PlaybackEngineOps;

struct VQ_PlaybackEngine {
    const VQ_PlaybackEngineOps* ops;
};

/* class 6172130 */
typedef struct VQ_MediaFilePlayer VQ_MediaFilePlayer;

typedef struct VQ_MediaFilePlayerOps {
    VQ_PlaybackEngineOps engine;
    /* 0 not set, 1 MPEG-1, 2 MPEG-2, 3 other with video, 4 without video */
    int32_t (*GetFileKind)(VQ_MediaFilePlayer* self);
} VQ_MediaFilePlayerOps;

struct VQ_MediaFilePlayer {
    const VQ_MediaFilePlayerOps* ops;
};

/* class 6172136; LCIDs are 32-bit locale ids. */
typedef struct VQ_DvdPlayer VQ_DvdPlayer;

typedef struct VQ_DvdPlayerOps {
    VQ_PlaybackEngineOps engine;
    void (*PlayMainTitle)(VQ_DvdPlayer* self);
    uint32_t (*GetMainTitle)(VQ_DvdPlayer* self);
    uint32_t (*GetCurrentTitle)(VQ_DvdPlayer* self);
    VQ_Result (*PlayTitle)(VQ_DvdPlayer* self, uint32_t title);
    uint32_t (*GetTitleCount)(VQ_DvdPlayer* self);
    uint32_t (*GetCurrentChapter)(VQ_DvdPlayer* self);
    VQ_Result (*PlayChapter)(VQ_DvdPlayer* self, uint32_t chapter);
    uint32_t (*GetChapterCount)(VQ_DvdPlayer* self, uint32_t title);
    VQ_Result (*PlayChapterInTitle)(VQ_DvdPlayer* self, uint32_t title, uint32_t chapter);
    VQ_Bool (*ShowMenu)(VQ_DvdPlayer* self, uint32_t menuId);
    VQ_Bool (*CanSelectSubpicture)(VQ_DvdPlayer* self);
    VQ_Bool (*IsSubpictureShown)(VQ_DvdPlayer* self);
    VQ_Result (*ShowSubpicture)(VQ_DvdPlayer* self, VQ_Bool on); /* lowest byte */
    uint32_t (*GetCurrentSubpicture)(VQ_DvdPlayer* self);
    VQ_Result (*SelectSubpicture)(VQ_DvdPlayer* self, uint32_t stream);
    VQ_Result (*GetSubpictureLanguage)(VQ_DvdPlayer* self, uint32_t stream, uint32_t* lcid);
    uint32_t (*GetSubpictureCount)(VQ_DvdPlayer* self);
    VQ_Bool (*CanSelectAudio)(VQ_DvdPlayer* self);
    uint32_t (*GetCurrentAudio)(VQ_DvdPlayer* self);
    VQ_Result (*SelectAudio)(VQ_DvdPlayer* self, uint32_t stream);
    VQ_Result (*GetAudioLanguage)(VQ_DvdPlayer* self, uint32_t stream, uint32_t* lcid);
    uint32_t (*GetAudioCount)(VQ_DvdPlayer* self);
    VQ_Bool (*CanSelectAngle)(VQ_DvdPlayer* self);
    uint32_t (*GetCurrentAngle)(VQ_DvdPlayer* self);
    VQ_Result (*SelectAngle)(VQ_DvdPlayer* self, uint32_t angle);
    uint32_t (*GetAngleCount)(VQ_DvdPlayer* self);
    VQ_Bool (*IsInStopDomain)(VQ_DvdPlayer* self);
    uint32_t (*GetParentalLevel)(VQ_DvdPlayer* self);
    VQ_Result (*SelectParentalLevel)(VQ_DvdPlayer* self, uint32_t level);
    VQ_Bool (*HasExtendedInterfaces)(VQ_DvdPlayer* self);
    VQ_Result (*GetDiscId)(VQ_DvdPlayer* self, uint64_t* discId);
    VQ_Bool (*SaveBookmark)(VQ_DvdPlayer* self, const char* path);
    VQ_Bool (*LoadBookmark)(VQ_DvdPlayer* self, const char* path);
    VQ_Bool (*ReadMenuLanguages)(VQ_DvdPlayer* self);
    VQ_Result (*GetDefaultMenuLanguage)(VQ_DvdPlayer* self, uint32_t* lcid);
    VQ_Bool (*SelectDefaultMenuLanguage)(VQ_DvdPlayer* self, uint32_t lcid);
    VQ_Bool (*GetMenuLanguage)(VQ_DvdPlayer* self, uint32_t index, uint32_t* lcid);
    uint32_t (*GetMenuLanguageCount)(VQ_DvdPlayer* self);
    VQ_Bool (*HasClosedCaptions)(VQ_DvdPlayer* self);
    VQ_Bool (*AreClosedCaptionsOn)(VQ_DvdPlayer* self);
    VQ_Result (*SetClosedCaptions)(VQ_DvdPlayer* self, VQ_Bool on); /* lowest byte */
    int32_t (*GetConversionMode)(VQ_DvdPlayer* self);
    VQ_Result (*SetConversionMode)(VQ_DvdPlayer* self, int32_t mode);
    int32_t (*GetRateMode)(VQ_DvdPlayer* self);
    VQ_Result (*SetRateMode)(VQ_DvdPlayer* self, int32_t mode);
    VQ_Result (*GetAspectOverride)(VQ_DvdPlayer* self, VQ_Bool* enabled, int32_t* x, int32_t* y);
    VQ_Result (*SetAspectOverride)(VQ_DvdPlayer* self, VQ_Bool enabled, int32_t x, int32_t y);
    int64_t (*GetAudioTimeOffset)(VQ_DvdPlayer* self); /* milliseconds */
    VQ_Result (*SetAudioTimeOffset)(VQ_DvdPlayer* self, int32_t milliseconds);
    VQ_Bool (*TakeTitleChanged)(VQ_DvdPlayer* self);
} VQ_DvdPlayerOps;

struct VQ_DvdPlayer {
    const VQ_DvdPlayerOps* ops;
};

/* ---- System helper (class 23795864) ------------------------------------- */

typedef struct VQ_SystemHelper VQ_SystemHelper;

typedef struct VQ_SystemHelperOps {
    VQ_ObjectOps head;
    VQ_Bool (*RegisterFilters)(VQ_SystemHelper* self);
    VQ_Bool (*UnregisterFilters)(VQ_SystemHelper* self);
    VQ_Bool (*IsDmaEnabled)(VQ_SystemHelper* self);
    void (*EnableDma)(VQ_SystemHelper* self, VQ_Bool on); /* lowest byte */
    VQ_Bool (*Reboot)(VQ_SystemHelper* self);
    VQ_Bool (*ChangeRegion)(VQ_SystemHelper* self, uintptr_t ownerWindow, char driveLetter);
    /* osClass may be NULL. */
    VQ_Bool (*GetOsClass)(VQ_SystemHelper* self, uint32_t* osClass);
    uint32_t (*GetDirectXVersion)(VQ_SystemHelper* self);
} VQ_SystemHelperOps;

struct VQ_SystemHelper {
    const VQ_SystemHelperOps* ops;
};

/* ---- Snapshot writer (class 26653318) ----------------------------------- */

typedef struct VQ_SnapshotWriter VQ_SnapshotWriter;

typedef struct VQ_SnapshotWriterOps {
    VQ_ObjectOps head;
    VQ_Bool (*WriteSnapshot)(VQ_SnapshotWriter* self, void* decoderControl, const char* path);
} VQ_SnapshotWriterOps;

struct VQ_SnapshotWriter {
    const VQ_SnapshotWriterOps* ops;
};

/* ---- Downloader (class 29982895, a new object each time) ---------------- */

/* Events: 1 error, 2 connection opened, 3 data, 4 finished. Called on the
 * download's own thread; the result is ignored. */
typedef int32_t (*VQ_DownloadCallback)(uint32_t event, const uint8_t* data, uint32_t length);

#define VQ_DOWNLOAD_ERROR 1u
#define VQ_DOWNLOAD_OPENED 2u
#define VQ_DOWNLOAD_DATA 3u
#define VQ_DOWNLOAD_FINISHED 4u

typedef struct VQ_Downloader VQ_Downloader;

typedef struct VQ_DownloaderOps {
    VQ_ObjectOps head;
    /* Copies url and callback, starts the download and returns the address of a
     * VQ_ThreadHandle of its thread, owned by the caller; 0 when no thread could
     * be started. The object may be released at once. */
    uintptr_t (*Start)(VQ_Downloader* self, const char* url, VQ_DownloadCallback callback);
} VQ_DownloaderOps;

struct VQ_Downloader {
    const VQ_DownloaderOps* ops;
};

/* The handle of a thread the launcher started for a package: the package waits
 * for it and closes it once, with the operations it carries (VQ_WaitThread and
 * VQ_CloseThread below). */
typedef struct VQ_ThreadHandle VQ_ThreadHandle;

#define VQ_WAIT_FOREVER 0xFFFFFFFFu

typedef struct VQ_ThreadHandleOps {
    /* Waits up to `milliseconds` (VQ_WAIT_FOREVER: however long) for the thread
     * to end; true when it has. A download ends after its callback has reported
     * 1 or 4 and returned. */
    VQ_Bool (*Wait)(VQ_ThreadHandle* self, uint32_t milliseconds);
    /* Frees the handle. A download still under way is ended first: once Close
     * returns, its callback is never called again. */
    void (*Close)(VQ_ThreadHandle* self);
} VQ_ThreadHandleOps;

struct VQ_ThreadHandle {
    const VQ_ThreadHandleOps* ops;
};

static inline VQ_Bool VQ_WaitThread(uintptr_t handle, uint32_t milliseconds)
{
    VQ_ThreadHandle* thread = (VQ_ThreadHandle*)handle;
    return thread ? thread->ops->Wait(thread, milliseconds) : 0;
}

static inline void VQ_CloseThread(uintptr_t handle)
{
    VQ_ThreadHandle* thread = (VQ_ThreadHandle*)handle;
    if (thread)
        thread->ops->Close(thread);
}

/* ---- Objects supplied by packages --------------------------------------- */

/* class 26658590 */
typedef struct VQ_AppInstance VQ_AppInstance;

typedef struct VQ_AppInstanceOps {
    VQ_ObjectOps head;
    VQ_Bool (*IsFirstInstance)(VQ_AppInstance* self);
    void (*SetMainHandle)(VQ_AppInstance* self, uintptr_t handle);
    /* The first instance's window, or 0: the address of the NUL-terminated name
     * of its message endpoint (platform/sys), valid while this object lives. */
    uintptr_t (*FindFirstInstance)(VQ_AppInstance* self);
    void (*Startup)(VQ_AppInstance* self);
    void (*Shutdown)(VQ_AppInstance* self);
    void (*EndSecondInstance)(VQ_AppInstance* self);
} VQ_AppInstanceOps;

struct VQ_AppInstance {
    const VQ_AppInstanceOps* ops;
};

/* class 23754277 */
typedef struct VQ_MainUi VQ_MainUi;

typedef struct VQ_MainUiOps {
    VQ_ObjectOps head;
    /* icon: the program's icon (a const QIcon*), opaque to packages that show none. */
    uintptr_t (*Create)(VQ_MainUi* self, const void* icon);
    /* Returns when the user interface has ended. */
    void (*Run)(VQ_MainUi* self);
} VQ_MainUiOps;

struct VQ_MainUi {
    const VQ_MainUiOps* ops;
};

/* A window that takes posted messages from any thread and hands them to its
 * owner on the window thread, in the order posted. The graph's event
 * notification and the video window's keys and mouse arrive this way. */
typedef struct VQ_NotifyWindow VQ_NotifyWindow;

struct VQ_NotifyWindow {
    void (*Post)(VQ_NotifyWindow* self, uint32_t message, uintptr_t wParam, intptr_t lParam);
};

/* class 6172092. The callback gets, on the window thread, the window messages
 * the helper's window receives: the engine's graph-event message, WM_KEYUP
 * (wParam a VQ_VK_ key), WM_MOUSEMOVE and WM_LBUTTONUP (mouse position in
 * lParam: x low word, y high word, both signed). */
typedef void (*VQ_WindowMessageCallback)(uint32_t message, uintptr_t wParam, intptr_t lParam, void* context);

typedef struct VQ_VideoWindowHelperOps {
    VQ_ObjectOps head;
    /* videoWindow: the video renderer's IVideoWindow. */
    VQ_Bool (*Attach)(VQ_VideoWindowHelper* self, void* videoWindow);
    void (*Reserved2)(VQ_VideoWindowHelper* self);
    void (*Reserved3)(VQ_VideoWindowHelper* self);
    /* The window that graph events are posted to: the address of a
     * VQ_NotifyWindow, valid while the helper lives. */
    uintptr_t (*GetNotifyWindow)(VQ_VideoWindowHelper* self);
    void (*SetCallback)(VQ_VideoWindowHelper* self, VQ_WindowMessageCallback callback, void* context);
    void (*Reserved6)(VQ_VideoWindowHelper* self);
    void (*Reserved7)(VQ_VideoWindowHelper* self);
    void (*Reserved8)(VQ_VideoWindowHelper* self);
    void (*Reserved9)(VQ_VideoWindowHelper* self);
    void (*Reserved10)(VQ_VideoWindowHelper* self);
    void (*Notify)(VQ_VideoWindowHelper* self, uint32_t code, uintptr_t wParam, intptr_t lParam);
} VQ_VideoWindowHelperOps;

struct VQ_VideoWindowHelper {
    const VQ_VideoWindowHelperOps* ops;
};

/* class 24099718 */
typedef struct VQ_DecoderClient VQ_DecoderClient;

typedef struct VQ_DecoderClientOps {
    VQ_ObjectOps head;
    /* decoderControl: the video decoder's DecoderControl interface, or NULL. */
    void (*Connect)(VQ_DecoderClient* self, uintptr_t value, void* decoderControl);
} VQ_DecoderClientOps;

struct VQ_DecoderClient {
    const VQ_DecoderClientOps* ops;
};

/* ---- Positions ---------------------------------------------------------- */

/* Operation n (0-based, counting the head) of a table lies at n pointers. */
#define VQ_SLOT(table, field, n) \
    VQ_STATIC_ASSERT(offsetof(table, field) == (n) * sizeof(void (*)(void)), #table "." #field " moved")

VQ_SLOT(VQ_ObjectOps, Destroy, 0);
VQ_SLOT(VQ_ObjectOps, AddRef, 1);
VQ_SLOT(VQ_ObjectOps, Release, 2);
VQ_SLOT(VQ_ObjectOps, Init, 3);

VQ_SLOT(VQ_Services, RegisterClass, 0);
VQ_SLOT(VQ_Services, CreateObject, 1);
VQ_SLOT(VQ_Services, Trace, 2);
VQ_SLOT(VQ_Services, ProgramFolder, 3);
VQ_SLOT(VQ_Services, AddStrings, 4);
VQ_SLOT(VQ_Services, GetStrings, 5);
VQ_STATIC_ASSERT(sizeof(VQ_Services) == 6 * sizeof(void (*)(void)), "six services");

VQ_STATIC_ASSERT(offsetof(VQ_ClassRecord, next) == 0, "record: next");
VQ_SLOT(VQ_ClassRecord, IsAvailable, 1);
VQ_SLOT(VQ_ClassRecord, Shutdown, 2);
VQ_SLOT(VQ_ClassRecord, Create, 3);
VQ_STATIC_ASSERT(offsetof(VQ_ClassRecord, priority) == 4 * sizeof(void*), "record: priority");
VQ_STATIC_ASSERT(offsetof(VQ_ClassRecord, classId) == 4 * sizeof(void*) + 4, "record: class id");
VQ_STATIC_ASSERT(offsetof(VQ_ClassRecord, enabled) == 4 * sizeof(void*) + 8, "record: enabled");

VQ_SLOT(VQ_SettingsStoreOps, ReadInt, 4);
VQ_SLOT(VQ_SettingsStoreOps, ReadString, 5);
VQ_SLOT(VQ_SettingsStoreOps, WriteInt, 6);
VQ_SLOT(VQ_SettingsStoreOps, WriteString, 7);
VQ_SLOT(VQ_SettingsStoreOps, Open, 8);
VQ_SLOT(VQ_SettingsStoreOps, SetSection, 9);

VQ_SLOT(VQ_TranslatableStringOps, SetTranslation, 0);
VQ_SLOT(VQ_TranslatableStringOps, GetKey, 1);
VQ_SLOT(VQ_TranslatableStringOps, GetText, 2);
VQ_STATIC_ASSERT(offsetof(VQ_TranslatableString, ops) == 0, "string: operations");
VQ_STATIC_ASSERT(offsetof(VQ_TranslatableString, next) == sizeof(void*), "string: next");
VQ_STATIC_ASSERT(offsetof(VQ_TranslatableString, defaultText) == 2 * sizeof(void*), "string: default");
VQ_STATIC_ASSERT(offsetof(VQ_TranslatableString, translation) == 3 * sizeof(void*), "string: translation");
VQ_STATIC_ASSERT(offsetof(VQ_TranslatableString, key) == 4 * sizeof(void*), "string: key");

VQ_SLOT(VQ_LanguageListenerOps, Notify, 0);
VQ_STATIC_ASSERT(offsetof(VQ_LanguageListener, store) == sizeof(void*), "listener: store");
VQ_STATIC_ASSERT(offsetof(VQ_LanguageListener, next) == 2 * sizeof(void*), "listener: next");

VQ_SLOT(VQ_MultiLanguageEngineOps, Load, 4);
VQ_SLOT(VQ_MultiLanguageEngineOps, Apply, 5);
VQ_SLOT(VQ_MultiLanguageEngineOps, AddListener, 6);
VQ_SLOT(VQ_MultiLanguageEngineOps, RemoveListener, 7);

VQ_SLOT(VQ_PlaybackEngineOps, Open, 4);
VQ_SLOT(VQ_PlaybackEngineOps, Close, 5);
VQ_SLOT(VQ_PlaybackEngineOps, IsDvd, 6);
VQ_SLOT(VQ_PlaybackEngineOps, GetVideoWindowHelper, 7);
VQ_SLOT(VQ_PlaybackEngineOps, CanSnapshot, 8);
VQ_SLOT(VQ_PlaybackEngineOps, Snapshot, 9);
VQ_SLOT(VQ_PlaybackEngineOps, Play, 10);
VQ_SLOT(VQ_PlaybackEngineOps, Pause, 11);
VQ_SLOT(VQ_PlaybackEngineOps, Stop, 12);
VQ_SLOT(VQ_PlaybackEngineOps, GetState, 13);
VQ_SLOT(VQ_PlaybackEngineOps, GetDuration, 14);
VQ_SLOT(VQ_PlaybackEngineOps, GetPosition, 15);
VQ_SLOT(VQ_PlaybackEngineOps, Seek, 16);
VQ_SLOT(VQ_PlaybackEngineOps, GetBrightness, 17);
VQ_SLOT(VQ_PlaybackEngineOps, SetBrightness, 18);
VQ_SLOT(VQ_PlaybackEngineOps, GetVolume, 19);
VQ_SLOT(VQ_PlaybackEngineOps, SetVolume, 20);
VQ_SLOT(VQ_PlaybackEngineOps, GetBalance, 21);
VQ_SLOT(VQ_PlaybackEngineOps, SetBalance, 22);
VQ_SLOT(VQ_PlaybackEngineOps, GetVideoSize, 23);
VQ_SLOT(VQ_PlaybackEngineOps, HasDecoderClient, 24);
VQ_SLOT(VQ_PlaybackEngineOps, ConnectDecoderClient, 25);
VQ_STATIC_ASSERT(sizeof(VQ_PlaybackEngineOps) == 26 * sizeof(void (*)(void)), "22 engine operations");

VQ_SLOT(VQ_MediaFilePlayerOps, GetFileKind, 26);

VQ_SLOT(VQ_DvdPlayerOps, PlayMainTitle, 26);
VQ_SLOT(VQ_DvdPlayerOps, GetMainTitle, 27);
VQ_SLOT(VQ_DvdPlayerOps, GetCurrentTitle, 28);
VQ_SLOT(VQ_DvdPlayerOps, PlayTitle, 29);
VQ_SLOT(VQ_DvdPlayerOps, GetTitleCount, 30);
VQ_SLOT(VQ_DvdPlayerOps, GetCurrentChapter, 31);
VQ_SLOT(VQ_DvdPlayerOps, PlayChapter, 32);
VQ_SLOT(VQ_DvdPlayerOps, GetChapterCount, 33);
VQ_SLOT(VQ_DvdPlayerOps, PlayChapterInTitle, 34);
VQ_SLOT(VQ_DvdPlayerOps, ShowMenu, 35);
VQ_SLOT(VQ_DvdPlayerOps, CanSelectSubpicture, 36);
VQ_SLOT(VQ_DvdPlayerOps, IsSubpictureShown, 37);
VQ_SLOT(VQ_DvdPlayerOps, ShowSubpicture, 38);
VQ_SLOT(VQ_DvdPlayerOps, GetCurrentSubpicture, 39);
VQ_SLOT(VQ_DvdPlayerOps, SelectSubpicture, 40);
VQ_SLOT(VQ_DvdPlayerOps, GetSubpictureLanguage, 41);
VQ_SLOT(VQ_DvdPlayerOps, GetSubpictureCount, 42);
VQ_SLOT(VQ_DvdPlayerOps, CanSelectAudio, 43);
VQ_SLOT(VQ_DvdPlayerOps, GetCurrentAudio, 44);
VQ_SLOT(VQ_DvdPlayerOps, SelectAudio, 45);
VQ_SLOT(VQ_DvdPlayerOps, GetAudioLanguage, 46);
VQ_SLOT(VQ_DvdPlayerOps, GetAudioCount, 47);
VQ_SLOT(VQ_DvdPlayerOps, CanSelectAngle, 48);
VQ_SLOT(VQ_DvdPlayerOps, GetCurrentAngle, 49);
VQ_SLOT(VQ_DvdPlayerOps, SelectAngle, 50);
VQ_SLOT(VQ_DvdPlayerOps, GetAngleCount, 51);
VQ_SLOT(VQ_DvdPlayerOps, IsInStopDomain, 52);
VQ_SLOT(VQ_DvdPlayerOps, GetParentalLevel, 53);
VQ_SLOT(VQ_DvdPlayerOps, SelectParentalLevel, 54);
VQ_SLOT(VQ_DvdPlayerOps, HasExtendedInterfaces, 55);
VQ_SLOT(VQ_DvdPlayerOps, GetDiscId, 56);
VQ_SLOT(VQ_DvdPlayerOps, SaveBookmark, 57);
VQ_SLOT(VQ_DvdPlayerOps, LoadBookmark, 58);
VQ_SLOT(VQ_DvdPlayerOps, ReadMenuLanguages, 59);
VQ_SLOT(VQ_DvdPlayerOps, GetDefaultMenuLanguage, 60);
VQ_SLOT(VQ_DvdPlayerOps, SelectDefaultMenuLanguage, 61);
VQ_SLOT(VQ_DvdPlayerOps, GetMenuLanguage, 62);
VQ_SLOT(VQ_DvdPlayerOps, GetMenuLanguageCount, 63);
VQ_SLOT(VQ_DvdPlayerOps, HasClosedCaptions, 64);
VQ_SLOT(VQ_DvdPlayerOps, AreClosedCaptionsOn, 65);
VQ_SLOT(VQ_DvdPlayerOps, SetClosedCaptions, 66);
VQ_SLOT(VQ_DvdPlayerOps, GetConversionMode, 67);
VQ_SLOT(VQ_DvdPlayerOps, SetConversionMode, 68);
VQ_SLOT(VQ_DvdPlayerOps, GetRateMode, 69);
VQ_SLOT(VQ_DvdPlayerOps, SetRateMode, 70);
VQ_SLOT(VQ_DvdPlayerOps, GetAspectOverride, 71);
VQ_SLOT(VQ_DvdPlayerOps, SetAspectOverride, 72);
VQ_SLOT(VQ_DvdPlayerOps, GetAudioTimeOffset, 73);
VQ_SLOT(VQ_DvdPlayerOps, SetAudioTimeOffset, 74);
VQ_SLOT(VQ_DvdPlayerOps, TakeTitleChanged, 75);
VQ_STATIC_ASSERT(sizeof(VQ_DvdPlayerOps) == 76 * sizeof(void (*)(void)), "50 DVD operations");

VQ_SLOT(VQ_SystemHelperOps, RegisterFilters, 4);
VQ_SLOT(VQ_SystemHelperOps, UnregisterFilters, 5);
VQ_SLOT(VQ_SystemHelperOps, IsDmaEnabled, 6);
VQ_SLOT(VQ_SystemHelperOps, EnableDma, 7);
VQ_SLOT(VQ_SystemHelperOps, Reboot, 8);
VQ_SLOT(VQ_SystemHelperOps, ChangeRegion, 9);
VQ_SLOT(VQ_SystemHelperOps, GetOsClass, 10);
VQ_SLOT(VQ_SystemHelperOps, GetDirectXVersion, 11);

VQ_SLOT(VQ_SnapshotWriterOps, WriteSnapshot, 4);
VQ_SLOT(VQ_DownloaderOps, Start, 4);
VQ_SLOT(VQ_ThreadHandleOps, Wait, 0);
VQ_SLOT(VQ_ThreadHandleOps, Close, 1);

VQ_SLOT(VQ_AppInstanceOps, IsFirstInstance, 4);
VQ_SLOT(VQ_AppInstanceOps, SetMainHandle, 5);
VQ_SLOT(VQ_AppInstanceOps, FindFirstInstance, 6);
VQ_SLOT(VQ_AppInstanceOps, Startup, 7);
VQ_SLOT(VQ_AppInstanceOps, Shutdown, 8);
VQ_SLOT(VQ_AppInstanceOps, EndSecondInstance, 9);

VQ_SLOT(VQ_MainUiOps, Create, 4);
VQ_SLOT(VQ_MainUiOps, Run, 5);

VQ_SLOT(VQ_VideoWindowHelperOps, Attach, 4);
VQ_SLOT(VQ_VideoWindowHelperOps, GetNotifyWindow, 7);
VQ_SLOT(VQ_VideoWindowHelperOps, SetCallback, 8);
VQ_SLOT(VQ_VideoWindowHelperOps, Notify, 14);
VQ_STATIC_ASSERT(sizeof(VQ_VideoWindowHelperOps) == 15 * sizeof(void (*)(void)), "11 helper operations");

VQ_SLOT(VQ_DecoderClientOps, Connect, 4);
VQ_SLOT(VQ_NotifyWindow, Post, 0);

#undef VQ_SLOT

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CORVISTA_LAUNCHER_VQ_ABI_H */
