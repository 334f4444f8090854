/*
 * Decodes its resource on the first call to image() and returns the same shared image on every
 * later call.
 */
#include "ui/klazyimage.h"

#include <QString>

KLazyImage::KLazyImage(const char *resource)
    : m_resource(resource)
{}

const std::shared_ptr<QImage> &KLazyImage::image()
{
    if (!m_image)
        m_image = std::make_shared<QImage>(QLatin1String(m_resource));
    return m_image;
}

QPixmap KLazyImage::pixmap()
{
    return QPixmap::fromImage(*image());
}
