/*
 * Defines two font-name constants, linkable elsewhere only through the header's extern
 * declarations.
 */
#include "ui/qt/font_faces.h"

const char ROW_FACE_NAME[] = "Courier";
const char HEADING_FACE_NAME[] = "ＭＳ　明朝";
