// GDI+: images, codecs and drawing. Include this one header.
#pragma once

#include <GdiPlus/GdiPlusTypes.h>
#include <GdiPlus/GdiPlusImaging.h>
#include <GdiPlus/GdiPlusFlat.h>
#include <GdiPlus/GdiPlusDrawing.h>
#include <GdiPlus/GdiPlusImage.h>
#include <GdiPlus/GdiPlusClasses.h>
#include <GdiPlus/GdiPlusGraphics.h>
