#!/usr/bin/env bash
# Restores the WebView2 SDK package with the machine's dotnet from a throwaway project in the build
# folder, once, and prints the package folder (with build/native/include and the loader).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
version="${WEBVIEW2_VERSION:-1.0.4314.35}"
out="${1:-$root/build-windows}/webview2"
pkg="$out/packages/microsoft.web.webview2/$version"
if [ ! -f "$pkg/build/native/include/WebView2.h" ]; then
  mkdir -p "$out"
  cat >"$out/restore.csproj" <<PROJ
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <TargetFramework>net10.0</TargetFramework>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include="Microsoft.Web.WebView2" Version="$version" />
  </ItemGroup>
</Project>
PROJ
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet restore "$out/restore.csproj" --packages "$out/packages" >&2
fi
echo "$pkg"
