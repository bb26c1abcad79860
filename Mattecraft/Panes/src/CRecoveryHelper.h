// Holds the crash-recovery manager for the recovery and bug report dialogs.
#pragma once

class CMattecraftRecovery;

class CRecoveryHelper {
 public:
  virtual ~CRecoveryHelper() = default;
  void SetRecovery(CMattecraftRecovery* recovery) {
    if (recovery == m_pRecovery) return;
    m_pRecovery = recovery;
    OnRecoveryChanged();
  }
  CMattecraftRecovery* GetRecovery() const { return m_pRecovery; }

 protected:
  virtual void OnRecoveryChanged() {}
  CMattecraftRecovery* m_pRecovery = nullptr;
};
