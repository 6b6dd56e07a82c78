#pragma once

#include "win/Dialog.h"

#include <cstdint>
#include <string>

inline constexpr int IDD_ADDRESS_PROMPT = 10011;
inline constexpr int IDC_ADDRESS_HOST = 11070;
inline constexpr int IDC_ADDRESS_PORT = 11071;

inline constexpr const char* kAddressPortError = "Enter a port from 1 to 65535, or leave it blank.";
inline constexpr const char* kAddressHostError = "The host name is too long.";

// The peer layer asks here for the host to search or join: a name or address, blank for the local
// network, and a port, blank for the game's usual ones.
class CAddressPromptDlg : public Dialog
{
    Q_OBJECT
  public:
    CAddressPromptDlg(const std::string& hostName, std::uint16_t port, QWidget* parent);

    const std::string& HostName() const { return m_hostName; }
    std::uint16_t Port() const { return m_port; }

  private:
    bool OnCommand(int id);
    bool Accept();

    std::string m_hostName;
    std::uint16_t m_port = 0;
};

// Runs the prompt modally over `parent`, showing what the address held; false when cancelled.
bool AskForSessionAddress(QWidget* parent, std::string& hostName, std::uint16_t& port);
