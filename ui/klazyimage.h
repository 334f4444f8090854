#pragma once

#include <memory>

#include <QImage>
#include <QPixmap>

// An embedded image that is decoded the first time it is shown and kept from then on, so that a
// window pays at start only for the images it shows at start.
class KLazyImage
{
public:
    // `resource` is a Qt resource path with static storage, such as ":/image/hint16px.png".
    explicit KLazyImage(const char *resource);

    // The decoded image, shared by everything that shows it; a null image when the resource
    // cannot be read.
    const std::shared_ptr<QImage> &image();
    QPixmap pixmap();

private:
    const char *m_resource;
    std::shared_ptr<QImage> m_image;
};
