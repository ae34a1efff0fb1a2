/*
 * Builds the catalog from FFmpeg on the first call and returns that same instance on every later
 * call.
 */
#include "reencoder/session_catalog.h"

namespace qs::reencoder {

CompressorCatalog& SessionCompressorCatalog() {
  static const std::unique_ptr<CompressorCatalog> catalog = CompressorCatalog::FromFfmpeg();
  return *catalog;
}

}  // namespace qs::reencoder
