// The drawing picture's class record and its factory. The picture's operations are implemented with the renderer
// (Sources/picture).
#include "document/DXFConvPicture.h"

KV_IMPLEMENT_CLASS_EX(TkvCADImage, nullptr, nullptr)

TObjectPtr<TkvCADImage> CreateCADImage(TClass AClass) { return CreateInstance<TkvCADImage>(AClass); }
