#pragma once

#include "tools/screens/GalleryRenderer.h"
#include "tools/screens/ScreenGallery.h"

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

// Loads one registered gallery state the way `scripts/screens` draws it; a
// missing state or a page that fails to load fails the calling test.
inline std::unique_ptr<GalleryRenderer> drawGalleryState(const char* name)
{
    const GalleryState* state = ScreenGallery::all().find(QString::fromLatin1(name));
    EXPECT_NE(state, nullptr) << name;
    if (!state)
        return nullptr;
    // As `scripts/screens` draws it.
    GalleryRenderer::wireServices();
    auto renderer = std::make_unique<GalleryRenderer>(*state);
    QString error;
    EXPECT_TRUE(renderer->load(&error)) << error.toStdString();
    return renderer;
}

} // namespace testsupport
