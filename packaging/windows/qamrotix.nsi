; The installer of the Windows client: a per-user install without
; administrator rights, with Modern UI pages in Simplified Chinese (welcome,
; licence, folder, progress, finish), start menu and desktop shortcuts, and an
; uninstaller that removes exactly the files it installed. /S installs
; silently (the tests), as does uninstall.exe /S.
;   makensis -INPUTCHARSET UTF8 -DVERSION=4.2 -DSTAGE=<folder> -DLISTS=<folder>
;            -DICON=<qamrotix.ico> -DSIZE_KB=<n> -DOUTFILE=<exe> qamrotix.nsi
; LISTS holds install.nsh and uninstall.nsh, made from the staged folder by
; packaging/windows/file_lists.sh.
; A 64-bit installer for the 64-bit program (also what Wine without 32-bit
; support runs in the tests).
Target amd64-unicode
!include MUI2.nsh

!define NAME "Qalmor双色球荐号器"
!define PUBLISHER "Qalmor"
!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\qamrotix"

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
; The user's own programs folder: no administrator rights needed.
InstallDir "$LOCALAPPDATA\Programs\qamrotix"
SetCompressor /SOLID lzma
BrandingText "${NAME} ${VERSION}"
ShowInstDetails hide
ShowUninstDetails hide

VIProductVersion "${VERSION}.0.0"
VIFileVersion "${VERSION}.0.0"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "本向导将在您的电脑上安装 ${NAME} ${VERSION}。$\r$\n$\r$\n安装只为当前用户进行，不需要管理员权限。$\r$\n$\r$\n单击“下一步”继续。"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\qamrotix.exe"
!define MUI_FINISHPAGE_RUN_TEXT "运行 ${NAME}"
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "将从下面的文件夹卸载 ${NAME}。只删除安装时写入的文件，文件夹里的其他文件保留；“文档”文件夹里的登录记录、投注记录和导出的图片都不会被删除。"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"

VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "${NAME}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "${NAME} 安装程序"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "© ${PUBLISHER}"

Section
  SetShellVarContext current
  !include "${LISTS}\install.nsh"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${NAME}"
  CreateShortcut "$SMPROGRAMS\${NAME}\${NAME}.lnk" "$INSTDIR\qamrotix.exe"
  CreateShortcut "$SMPROGRAMS\${NAME}\卸载 ${NAME}.lnk" "$INSTDIR\uninstall.exe"
  CreateShortcut "$DESKTOP\${NAME}.lnk" "$INSTDIR\qamrotix.exe"
  ; Programs and Features: name, version, publisher, icon and size.
  WriteRegStr HKCU "${KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${KEY}" "DisplayIcon" "$INSTDIR\qamrotix.exe,0"
  WriteRegStr HKCU "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKCU "${KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${KEY}" "NoRepair" 1
SectionEnd

; Only what the installer wrote goes; a folder goes only when that leaves it
; empty, so a file of the player's in the same folder stays with its folder.
Section "Uninstall"
  SetShellVarContext current
  Delete "$DESKTOP\${NAME}.lnk"
  Delete "$SMPROGRAMS\${NAME}\${NAME}.lnk"
  Delete "$SMPROGRAMS\${NAME}\卸载 ${NAME}.lnk"
  RMDir "$SMPROGRAMS\${NAME}"
  !include "${LISTS}\uninstall.nsh"
  Delete "$INSTDIR\uninstall.exe"
  ; The skin pack the program writes beside itself when it first runs there:
  ; the program's file, not the player's, and otherwise it keeps the folder.
  Delete "$INSTDIR\.qamrotix-skins.qss-pack"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${KEY}"
SectionEnd
