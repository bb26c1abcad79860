/*
 * Tracks progress from 0 to 1 in a tree where leaves add up amounts and a parent averages its
 * children equally.
 */
#include <Stage/ProgressCalculator.h>

#include <algorithm>

namespace Stage {

ProgressCalculator::ProgressCalculator(const std::string& name) : name(name) {}

ProgressCalculator::~ProgressCalculator() = default;

ProgressCalculator* ProgressCalculator::AddCalculator(const std::string& childName)
{
  // The parent owns the child; the returned pointer survives growth of the vector.
  children.push_back(std::make_unique<ProgressCalculator>(childName));
  return children.back().get();
}

void ProgressCalculator::Update(float amount)
{
  if (range <= 0)
    return;
  // With range 4, an amount of 1 adds 0.25.
  progress = std::clamp(progress + amount / range, 0.0f, 1.0f);
}

float ProgressCalculator::GetProgress()
{
  if (children.empty())
    return progress;
  const float factor = 1.0f / static_cast<float>(children.size());
  float sum = 0;
  // Children at 0.5 and 1 give 0.75.
  for (auto& child : children)
    sum += child->GetProgress() * factor;
  progress = sum;
  return progress;
}

}  // namespace Stage
