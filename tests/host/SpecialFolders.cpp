// The plug-ins loaded here install their factory banks into the documents folder: keep every
// special folder of this process under a temporary root.
#include "tests/framework/core/SpecialFolderRoot.h"
