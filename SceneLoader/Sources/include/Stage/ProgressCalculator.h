// A tree of progress values that reports one overall fraction between 0 and 1.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Stage {

class ProgressCalculator {
public:
  ProgressCalculator() = default;
  explicit ProgressCalculator(const std::string& name);
  virtual ~ProgressCalculator();

  ProgressCalculator(const ProgressCalculator&) = delete;
  ProgressCalculator& operator=(const ProgressCalculator&) = delete;

  // Creates a child owned by this calculator.
  ProgressCalculator* AddCalculator(const std::string& name);

  void SetProgress(float value) { progress = value; }
  void SetRange(float steps) { range = steps; }
  // Advances by amount / range, kept within 0 and 1; nothing without a range.
  void Update(float amount);
  // A leaf's own progress; a parent's the even-weighted sum of its children.
  float GetProgress();

  const std::string& GetName() const { return name; }
  float GetRange() const { return range; }

private:
  std::string name;
  float progress = 0;
  float range = 0;
  std::vector<std::unique_ptr<ProgressCalculator>> children;
};

}  // namespace Stage
