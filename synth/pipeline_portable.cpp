// The pipelined step kernel for any CPU (the compiler's baseline instruction set).
#define ZELVANOR_KERNEL_NS portable
#include "synth/pipeline_kernel.h"
