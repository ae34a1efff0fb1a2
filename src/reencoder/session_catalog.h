// The compressor catalog of this run of the program. The lists belong to the
// machine's FFmpeg and the settings a user makes last for the session, so
// the preset editor, the command-line tool and every component instance
// share this one; it is built on first use.
#pragma once

#include "reencoder/compressor_catalog.h"

namespace qs::reencoder {

// Thread-safe; the catalog lives until the program ends.
CompressorCatalog& SessionCompressorCatalog();

}  // namespace qs::reencoder
