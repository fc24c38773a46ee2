@echo off
title Île 50%% - Zelvin (Palworld)
"C:\Zelvin\servers\Pal\PalServer.exe" -players=16 -servername="Île 50%%" -ServerDescription="" -adminpassword="Adm1n" -port=8211 -useperfthreads -NoAsyncLoadingThread -UseMultithreadForDS -log -nosteam -serverpassword="secret"
echo.
echo [Zelvin] Le serveur s'est arrete.
echo %cmdcmdline% | find /I "/K" >nul && pause
