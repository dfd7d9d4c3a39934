#include "StartUpPreload.h"

#include <QFontDatabase>
#include <QImageReader>
#include <QStringList>

StartUpPreload::StartUpPreload()
    : m_thread([] {
        // Fonts first: the first text comes before the first image.
        QFontDatabase::families();
        QImageReader::supportedImageFormats();
    })
{ }

StartUpPreload::~StartUpPreload()
{
    m_thread.join();
}
