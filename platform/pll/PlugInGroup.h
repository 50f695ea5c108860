// The plug-in group and its process types, and the entry layer the host calls.
//
// The module's one group (made by the program's NewPlugInGroup) names the maker and the
// plug-in, registers the window's view classes by layout name and adds its process types. A
// type names itself, lists its options and stem formats, creates processes through the
// creator the program attached, and owns every process it set up until the host destroys it.
// Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pll/PlugInProcess.h"
#include "pll/PlugInTypes.h"

using ProcessCreator = CEffectProcess* (*)();

// What the library hands SetUpProcess.
struct ProcessRecord {
  int16_t index;           // the instance's index
  intptr_t token;          // the host's name for the process
  CEffectProcess* process; // out
};

constexpr int kMaxProcessesPerType = 256;

class CProcessType {
 public:
  CProcessType() = default;
  virtual ~CProcessType();
  CProcessType(const CProcessType&) = delete;
  CProcessType& operator=(const CProcessType&) = delete;

  // ---- slots, in the library's order ----
  virtual int32_t InitialiseType();
  // Destroys every process the host left.
  virtual int32_t ReleaseType();
  // Creates the process through the creator, binds it to the host and runs its
  // InitialiseProcess; record->process is the new process, or null.
  virtual int32_t SetUpProcess(ProcessRecord* record);
  virtual int32_t ForwardedSlot() { return 0; }
};

class CDSPProcessType : public CProcessType {};

class CEffectType : public CDSPProcessType {
 public:
  CEffectType(uint32_t typeId, uint32_t productId, int32_t category);
  ~CEffectType() override;

  int32_t ReleaseType() override;
  int32_t SetUpProcess(ProcessRecord* record) override;

  void SetTypeNames(const char* names);
  void SetNextSetting(int32_t value) { nextSetting_ = value; }
  // Recorded and reported to the host, never interpreted here.
  void AddOption(int32_t option);
  void DefineStemFormats(int32_t input, int32_t output);
  void AttachProcessCreator(ProcessCreator creator) { creator_ = creator; }
  double GetSampleRate() const { return sampleRate_; }
  // The type's names as a length-prefixed string.
  void GetTypeName(Str255& out) const;

  uint32_t GetTypeId() const { return typeId_; }
  uint32_t GetProductId() const { return productId_; }
  int32_t GetCategory() const { return category_; }
  const std::string& GetTypeNames() const { return names_; }
  const std::vector<int32_t>& GetOptions() const { return options_; }
  int32_t GetInputStemFormat() const { return inputStem_; }
  int32_t GetOutputStemFormat() const { return outputStem_; }
  int32_t GetNextSetting() const { return nextSetting_; }

  // ---- library ----
  void SetSampleRate(double rate) { sampleRate_ = rate; }
  void SetHost(const QvHostServices* services) { services_ = services; }
  void SetManufacturerId(uint32_t id) { manufacturerId_ = id; }
  uint32_t GetManufacturerId() const { return manufacturerId_; }
  // The process of that handle when this type set it up and it still lives; any thread.
  CEffectProcess* FindProcess(const void* handle) const;
  // Deletes a process this type set up.
  bool DestroyProcess(CEffectProcess* process);

 private:
  uint32_t typeId_;
  uint32_t productId_;
  int32_t category_;
  uint32_t manufacturerId_ = 0;
  std::string names_;
  int32_t nextSetting_ = 0;
  std::vector<int32_t> options_;
  int32_t inputStem_ = 0;
  int32_t outputStem_ = 0;
  ProcessCreator creator_ = nullptr;
  double sampleRate_ = 0.0;
  const QvHostServices* services_ = nullptr;
  // Read by the audio thread's handle check; written on the main thread.
  std::atomic<CEffectProcess*> processes_[kMaxProcessesPerType] = {};
};

class CEffectTypeRTAS : public CEffectType {
 public:
  CEffectTypeRTAS(uint32_t typeId, uint32_t productId, int32_t category)
      : CEffectType(typeId, productId, category) {}
};

class CProcessGroupInterface {
 public:
  virtual ~CProcessGroupInterface();
};

class CProcessGroup : public CProcessGroupInterface {
 public:
  ~CProcessGroup() override;

  virtual int32_t InitialiseGroup();
  virtual int32_t CreateProcessType();

  // ---- library operations ----
  // A view class the library provides, under its layout name.
  void RegisterLibraryView(const Str255& layoutName);
  // A program's view class under its layout name, made by the creator.
  void RegisterOwnView(const Str255& layoutName, PlugInViewCreator creator);
  // "\n"-ended names, longest first; the id goes to the types added from now on (InitialiseGroup
  // runs before CreateProcessType).
  void SetManufacturerNames(const char* names, uint32_t manufacturerId);
  void SetPlugInNames(const char* names, int32_t value);
  // Takes ownership.
  void AddProcessType(CEffectType* type);

  struct ViewClass {
    std::string name;
    PlugInViewCreator creator;  // null for the library's own classes
    bool own;
  };
  const std::vector<ViewClass>& GetViewClasses() const { return views_; }
  const std::string& GetManufacturerNames() const { return manufacturerNames_; }
  uint32_t GetManufacturerId() const { return manufacturerId_; }
  const std::string& GetPlugInNames() const { return plugInNames_; }
  int32_t GetPlugInNamesValue() const { return plugInNamesValue_; }
  int32_t GetTypeCount() const { return int32_t(types_.size()); }
  CEffectType* GetType(int32_t i) const;

 private:
  std::vector<ViewClass> views_;
  std::string manufacturerNames_;
  uint32_t manufacturerId_ = 0;
  std::string plugInNames_;
  int32_t plugInNamesValue_ = 0;
  std::vector<std::unique_ptr<CEffectType>> types_;
};

class CDSPProcessGroup : public CProcessGroup {};
class CEffectGroup : public CDSPProcessGroup {};
class CEffectGroupMIDI : public CEffectGroup {};

// The program's one entry: its group, or null when it cannot be made. Called once by NewPlugIn.
CProcessGroupInterface* NewPlugInGroup();
