#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// A profile's icon for docks, taskbars and launchers: Claude Desktop's own icon with the
// profile's colour dot in its lower right corner, the dot drawn as the tray and the menus draw it
// (ringed light and dark, so it reads on any panel).
class ProfileBadgedIcon {
public:
    // The names Claude Desktop's icon goes by in the icon theme, in the order they are tried.
    static QStringList claudeIconNames();

    // Over Claude Desktop's icon as the theme has it, else over `fallback`; the dot in the
    // appearance's colours. The fallback is an image, not an icon: an icon keeps every size it
    // is drawn at in the application's pixmap cache, under a key of its own, so that each badged
    // icon drawn for a profile's entry would stay resident until the cache expires it.
    ProfileBadgedIcon(QImage fallback, bool dark);
    ProfileBadgedIcon(QIcon base, QString baseName, bool dark);

    QImage image(const std::string& profileName, int pixels) const;
    // The image as PNG data carrying the text chunk `markKey` = `markValue`; empty when it
    // cannot be encoded.
    std::string png(const std::string& profileName, int pixels, const char* markKey, const char* markValue) const;
    // The image at each of these sizes in the form of X11's window icon (_NET_WM_ICON): width,
    // height and that many pixels as 0xAARRGGBB, for each size.
    std::vector<std::uint32_t> windowIcon(const std::string& profileName, const std::vector<int>& sizes) const;
    // What the profile's icon is drawn from, in a line: the base icon and the dot's colour.
    std::string stamp(const std::string& profileName) const;

    // The dot's square in an icon of edge `pixels`.
    static QRectF dotRect(int pixels);

private:
    QIcon base_;
    QImage fallback_;
    QString baseName_;
    bool dark_;
};

}  // namespace qv
