/*
 * Creates engines through an atomically swappable maker; passing null restores the built-in one,
 * which returns null rather than throwing when memory runs out.
 */
#include <Vc1Encoder/Vc1EncoderKit.h>

#include <atomic>
#include <new>

#include "CVc1Encoder.h"

namespace {

IVc1EncoderEngine* MakeKitEngine() { return new (std::nothrow) CVc1Encoder(); }

std::atomic<Vc1EncoderEngineMaker> g_maker{&MakeKitEngine};

}  // namespace

IVc1EncoderEngine* CreateVc1EncoderEngine() { return g_maker.load()(); }

Vc1EncoderEngineMaker SetVc1EncoderEngineMaker(Vc1EncoderEngineMaker maker) {
  return g_maker.exchange(maker ? maker : &MakeKitEngine);
}
