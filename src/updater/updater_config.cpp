/*
 * Holds the process's one updater configuration, built on first use and replaced as a whole by the
 * override.
 */
#include "updater/updater_config.h"

#include "build_config.h"

#include <unistd.h>

namespace {

UpdaterConfig defaults()
{
    UpdaterConfig config;
    config.releaseKeyHex = QStringLiteral(TOVRA_BUILD_RELEASE_KEY);
    config.effectiveRoot = [] { return geteuid() == 0; };
    return config;
}

UpdaterConfig& current()
{
    static UpdaterConfig config = defaults();
    return config;
}

}  // namespace

const UpdaterConfig& updaterConfig()
{
    return current();
}

void overrideUpdaterConfig(const UpdaterConfig& config)
{
    UpdaterConfig& target = current();
    target = config;
    // Callers may leave this function unset; calling an empty std::function would throw.
    if (!target.effectiveRoot)
        target.effectiveRoot = [] { return geteuid() == 0; };
}
