// The launcher's start with a host that prints its error boxes ("error <text>")
// instead of showing them, for tests of the start without windows.
#include "corvista/launcher/program_start.h"

#include <cstdio>

namespace {

class PrintingHost : public vq::StartHost {
public:
    void ShowError(const std::string& text) override
    {
        std::printf("error %s\n", text.c_str());
        std::fflush(stdout);
    }
    const void* Icon() override { return &icon_; }

private:
    int icon_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    PrintingHost host;
    return vq::RunLauncher(host, vq::JoinCommandLine({argv + 1, argv + argc}));
}
