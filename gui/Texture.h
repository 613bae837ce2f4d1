// An image of a bundle (a skin's, or the plug-in's own) as a GL texture. Created during
// layout on the interface thread and owned by the manager; loaded, bound and unloaded on
// the render task, in the context that draws it. Images must be a power of two wide and high.
#pragma once

#include <memory>
#include <string>

namespace Wz {

class Bundle;
class Manager;

class Texture {
public:
    /// Interface thread. Without a bundle the plug-in's own is used. The manager takes the
    /// texture into its list and deletes it.
    Texture(Manager* manager, const std::string& resourceName, std::shared_ptr<const Bundle> bundle = nullptr);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // ---- render task, with the context that draws it current -----------------------------
    /// At most once: decodes the image (RGBA, top row first) into an RGBA8 texture with linear
    /// filters, clamped edges and the modulate environment. A missing resource, an image that
    /// is not a power of two or larger than the GL takes, or a file that is no image, is
    /// reported on stdout and leaves no texture; it is not tried again.
    void Load();
    /// Deletes the GL texture; a later Load does nothing.
    void Unload();
    void Bind() const;

    unsigned GetTextureName() const { return m_texture; }
    int GetImageWidth() const { return m_imageWidth; }
    int GetImageHeight() const { return m_imageHeight; }
    const std::string& GetResourceName() const { return m_resourceName; }
    /// Such a texture is skipped by the manager's LoadTextures and loaded by its user, in the
    /// context it is drawn in. Interface thread, during layout.
    void SetLoadOnDemand(bool onDemand) { m_loadOnDemand = onDemand; }
    bool IsLoadOnDemand() const { return m_loadOnDemand; }

private:
    std::string m_resourceName;
    std::shared_ptr<const Bundle> m_bundle;
    unsigned m_texture = 0;
    bool m_loadAttempted = false;
    bool m_loadOnDemand = false;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
};

}  // namespace Wz
