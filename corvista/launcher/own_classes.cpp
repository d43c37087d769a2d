/*
 * Describes the launcher's classes as records and hands them, together with the launcher's
 * strings, to the framework's services. All records share the same availability and shutdown
 * functions and the same priority; they differ in class id and creator.
 */
#include "corvista/launcher/own_classes.h"

#include "corvista/launcher/downloader.h"
#include "corvista/launcher/launcher_texts.h"
#include "corvista/launcher/multi_language.h"
#include "corvista/launcher/settings_store.h"
#include "corvista/launcher/snapshot_writer.h"
#include "corvista/launcher/system_helper.h"

namespace {

VQ_Bool Available()
{
    return 1;
}

void NoShutdown() {}

constexpr VQ_ClassRecord Record(std::uint32_t classId, VQ_Object* (*create)())
{
    return {nullptr, &Available, &NoShutdown, create, VQ_PRIORITY_LAUNCHER, classId, 0};
}

// In the order they are registered. The engines that have no creator yet answer
// none, as a record without creator does.
VQ_ClassRecord ownRecords[] = {
    Record(VQ_CLASS_MULTI_LANGUAGE, &vq::MultiLanguageEngine::Create),
    Record(VQ_CLASS_SETTINGS_STORE, &vq::SettingsStore::Create),
    Record(VQ_CLASS_MEDIA_FILE_PLAYER, nullptr),
    Record(VQ_CLASS_SYSTEM_HELPER, &vq::SystemHelper::Create),
    Record(VQ_CLASS_DVD_PLAYER, nullptr),
    Record(VQ_CLASS_SNAPSHOT_WRITER, &vq::SnapshotWriter::Create),
    Record(VQ_CLASS_DOWNLOADER, &vq::Downloader::Create),
};

} // namespace

void VQ_ConnectOwnClasses(const VQ_Services* services)
{
    // By reference, since RegisterClass is given the address: it must be that of the static
    // array's element, not of a copy that ends with the loop step.
    for (VQ_ClassRecord& record : ownRecords)
        services->RegisterClass(&record);
    services->AddStrings(vq::LauncherStrings());
}
