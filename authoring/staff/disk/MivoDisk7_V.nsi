; The disk installer: puts the disk's lessons beside the program and starts the
; program on the disk's start page. The lines that name the disk are filled in by the
; disk makers in front of the disk line below.
Unicode true
!define VEK_CLASSNAME "米沃网络英语学习平台 7.0"
!define VEK_PROGRAM "vizu"
!define VEK_CDVAR ": [Mivo_${VEK_CDID}]"
!define VEK_LINKPARAMETERS '"mivo://<cddir>/BookList/index.htm" "${VEK_PRODUCTNAME}" "${VEK_CDVAR}" "${VEK_CLASSNAME}"'
!define VEK_RUNPARAMETERS '$\"mivo://<cddir>/BookList/index.htm$\" $\"${VEK_PRODUCTNAME}$\" $\"${VEK_CDVAR}$\" $\"${VEK_CLASSNAME}$\"'

Name "${VEK_PRODUCTNAME}"
InstallDir "$PROGRAMFILES\Mivo"
RequestExecutionLevel user
OutFile "Mivo_${VEK_CDID}_V.exe"

Section
  SetOutPath "$INSTDIR\K&Q"
  CreateDirectory $INSTDIR\K&Q\DownLoad
  CopyFiles /SILENT "$EXEDIR\data\*.mivm" "$INSTDIR\K&Q\DownLoad"
  WriteINIStr "$INSTDIR\K&Q\Lib\Mivo_${VEK_CDID}.ini" "Disk" "Start" '${VEK_LINKPARAMETERS}'
  CreateShortCut "$DESKTOP\${VEK_PRODUCTNAME}.lnk" "$INSTDIR\K&Q\${VEK_PROGRAM}.exe" '${VEK_LINKPARAMETERS}'
  Exec "$\"$INSTDIR\K&Q\${VEK_PROGRAM}.exe$\" ${VEK_RUNPARAMETERS}"
SectionEnd
