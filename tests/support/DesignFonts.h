// The narrow faces that the design's fonts map to. scripts/deps.sh installs
// them; a test that measures captions must not measure a stand-in, so under
// CI their absence fails such a test (VEXOR_SKIP_WITHOUT_PEER) instead of
// letting it pass on another face.
#pragma once

#include <QFontDatabase>
#include <QStringList>

namespace vexor::test {

inline bool DesignFontsInstalled() {
  const QStringList families = QFontDatabase::families();
  return families.contains(QStringLiteral("Liberation Sans")) && families.contains(QStringLiteral("Liberation Serif"));
}

}  // namespace vexor::test
