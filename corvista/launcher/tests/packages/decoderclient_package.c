/* Test package, written in C to hold the contract to its word: the decoder
 * client (class 24099718), a new object for each engine, recording the
 * arguments of Connect to $VQ_TEST_RECORD. */
#include "corvista/launcher/vq_abi.h"

#include <stdio.h>
#include <stdlib.h>

typedef struct DecoderClient {
    VQ_DecoderClient abi;
} DecoderClient;

static void Record(const char* call, uintptr_t value, const void* decoderControl)
{
    const char* path = getenv("VQ_TEST_RECORD");
    FILE* file = path ? fopen(path, "a") : NULL;
    if (!file)
        return;
    fprintf(file, "{\"object\":\"DecoderClient\",\"call\":\"%s\",\"value\":%llu,\"decoderControl\":%s}\n", call,
            (unsigned long long)value, decoderControl ? "true" : "false");
    fclose(file);
}

static void Destroy(VQ_Object* self, uint32_t flags)
{
    Record("Destroy", 0, NULL);
    if (flags & 1)
        free(self);
}

static uint32_t AddRef(VQ_Object* self)
{
    (void)self;
    return 1;
}

static uint32_t Release(VQ_Object* self)
{
    Destroy(self, 1);
    return 0;
}

static VQ_Bool Init(VQ_Object* self)
{
    (void)self;
    return 1;
}

static void Connect(VQ_DecoderClient* self, uintptr_t value, void* decoderControl)
{
    (void)self;
    Record("Connect", value, decoderControl);
}

static const VQ_DecoderClientOps ops = {{Destroy, AddRef, Release, Init}, Connect};

static VQ_Object* Create(void)
{
    DecoderClient* client = malloc(sizeof *client);
    if (!client)
        return NULL;
    client->abi.ops = &ops;
    if (!Init(VQ_AS_OBJECT(client))) {
        Release(VQ_AS_OBJECT(client));
        return NULL;
    }
    return VQ_AS_OBJECT(client);
}

static VQ_ClassRecord record = {NULL, NULL, NULL, Create, 0x1000, VQ_CLASS_DECODER_CLIENT, 0};

__attribute__((visibility("default"))) void VQ_ConnectPackage(const VQ_Services* services)
{
    services->RegisterClass(&record);
}
